// The tabular readers read files: each fuzz input is written to one file per
// process (named with the extension that picks the reader), then read; a
// ReadError is a normal refusal, anything else escapes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "engine/values/unicode.h"
#include "files/readers/cells.h"

namespace zelk::fuzz {

// The file lives as long as the process and is removed at its exit.
struct InputFile {
  std::string path;
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

inline const std::string& write_input(const uint8_t* data, size_t size, const char* extension) {
  static const InputFile file{
      (std::filesystem::temp_directory_path() / ("zelk-fuzz-" + std::to_string(getpid()) + "." + extension)).string()};
  std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file.path;
}

template <class F>
void refusal_is_read_error(F&& op) {
  try {
    op();
  } catch (const tabular::ReadError&) {
  }
}

// Every row a reader gives reads as exactly one text a header, each valid
// UTF-8.
inline void require_rows_fit_header(const tabular::Cells& cells) {
  std::vector<std::string_view> texts;
  for (std::size_t i = 0; i < cells.row_count(); ++i) {
    cells.row(i, texts);
    require(texts.size() == cells.headers.size());
    for (std::string_view text : texts) require(zelk::values::unicode::is_valid_utf8(text));
  }
}

}  // namespace zelk::fuzz
