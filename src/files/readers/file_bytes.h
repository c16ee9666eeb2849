// Reading a whole file into memory, with the system's error text on failure.
#pragma once

#include <string>

namespace zelk::tabular {

// The file's bytes; throws ReadError "{path}: {system text}".
std::string read_file_bytes(const std::string& path);

}  // namespace zelk::tabular
