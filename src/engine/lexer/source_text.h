// What a script's text holds besides its tokens: a leading byte-order mark,
// which says how the file is written and is no character of the script, and
// the line and column a position lies at, as an editor shows them.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::syntax {

// U+FEFF in UTF-8, which several editors put at the start of every file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the script's characters begin: after a leading byte-order mark, else
// at the first byte. Every reader of script text starts there, so a script
// from any editor reads the same with the mark or without; positions still
// count from the text's first byte.
inline size_t text_start(std::string_view source) {
  return source.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

struct LineColumn {
  uint64_t line = 1;
  uint64_t column = 1;
};

// The 1-based line and character column of the byte `position`, clamped to
// the text; a position inside a character is that character's. Lines end at
// "\n"; a leading byte-order mark takes no column, as no editor shows it.
LineColumn line_and_column(std::string_view source, uint64_t position);

}  // namespace zelk::syntax
