// Writing a whole file so that a failed write never destroys the old one.
//
// The bytes go to a temporary file in the target's folder, are flushed to
// disk and the temporary file is renamed over the target; on any failure it
// is removed and the target is untouched. Seen from outside, success looks
// like a plain write: a new file gets 0666 less the umask, a replaced file
// keeps its mode, owner and group, and through a symbolic link the linked
// file is replaced while the link stays. Where a rename cannot stand in for
// a write, the file is written in place instead: a file that is not a
// regular file (a pipe, a device), a file with several hard links, one
// whose owner or group cannot be given to the temporary file, and a folder
// that refuses a temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace zelk::file_bridge {

// Writes all of `bytes` to the open descriptor or throws std::system_error.
using FileWriter = std::function<void(int fd, std::span<const uint8_t> bytes)>;

// The writer used by default: write(2) until done, retrying interruptions.
void write_all(int fd, std::span<const uint8_t> bytes);

// Makes `bytes` the whole content of the file at `path`. Throws
// std::system_error, whose code's message is the file system's text.
void replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                  const FileWriter& writer = write_all);

}  // namespace zelk::file_bridge
