// Whole-file reads for the delimited and JSON-lines readers.
#include "tabular/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "tabular/cells.h"

namespace zelk::tabular {
namespace {

// Reads a whole file into memory through POSIX calls: it opens the path, turns away directories,
// then appends chunk after chunk until read returns 0. When open, fstat or read fails, the error
// number becomes a ReadError that starts with the path.
[[noreturn]] void fail(const std::string& path, int error) {
  throw ReadError{fmt::format("{}: {}", path, std::strerror(error))};
}

}  // namespace

std::string read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    fail(path, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    fail(path, EISDIR);
  }
  std::string bytes;
  // The size is only a reservation; the loop below decides the real length.
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(path, error);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace zelk::tabular
