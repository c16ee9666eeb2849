// Reading a whole file into memory, with the system's error text on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/word_list.h"

namespace zelk::tabular {

// A file's bytes, read straight into memory that is not cleared first.
struct FileBytes {
  values::WordList<char> bytes;
  bool cut = false;  // the file goes on past them
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

// The file's bytes, or its first `most` when it holds more (then `cut`);
// throws ReadError "{path}: {system text}".
FileBytes read_file_bytes(const std::string& path, std::size_t most = SIZE_MAX);

}  // namespace zelk::tabular
