// Reading a whole file into memory, with the system's error text on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/values/word_list.h"
#include "files/readers/limits.h"

namespace zelk::tabular {

// A file's bytes, read straight into memory that is not cleared first.
struct FileBytes {
  values::WordList<char> bytes;
  bool cut = false;  // the file goes on past them
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

// What a reader may judge of a file before the rest of it is read: a
// byte-order mark, the longest header a file may have, and the byte after
// it, which tells whether the header ends within the bound.
inline constexpr std::size_t kHeadBytes = kMaxHeaderBytes + 4;

// The file's bytes, or its first `most` when it holds more (then `cut`);
// throws ReadError "{path}: {system text}". `look`, when given, is shown
// the first kHeadBytes of them (all, in a shorter file) before any more is
// read, and throws to refuse the file.
FileBytes read_file_bytes(const std::string& path, std::size_t most = SIZE_MAX,
                          const std::function<void(std::string_view head)>& look = {});

}  // namespace zelk::tabular
