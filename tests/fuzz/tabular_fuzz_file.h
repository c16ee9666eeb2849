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

#include "tabular/cells.h"

namespace zelk::fuzz {

inline std::string write_input(const uint8_t* data, size_t size, const char* extension) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("zelk-fuzz-" + std::to_string(getpid()) + "." + extension)).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

template <class F>
void refusal_is_read_error(F&& op) {
  try {
    op();
  } catch (const tabular::ReadError&) {
  }
}

}  // namespace zelk::fuzz
