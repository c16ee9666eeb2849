// A script file's text as script text: a leading byte-order mark says how
// the file is written and is no character of the script; and the line and
// column a position lies at, as an editor shows them.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::syntax {

// U+FEFF in UTF-8, which several editors put at the start of every file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The script a file's bytes hold: all of them but one leading byte-order
// mark, the file's encoding. Every place that reads a script from a file
// (a project module, a script run from its file) takes its text through
// here, and the editor leaves the mark out as it opens a file, so a file
// reads the same everywhere: one mark is the encoding, a second one is a
// character of the script, and script text itself has no encoding to skip.
inline std::string_view script_of_file(std::string_view bytes) {
  return bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes;
}

struct LineColumn {
  uint64_t line = 1;
  uint64_t column = 1;
};

// The 1-based line and character column of the byte `position`, clamped to
// the text; a position inside a character is that character's. Lines end at
// "\n".
LineColumn line_and_column(std::string_view source, uint64_t position);

}  // namespace zelk::syntax
