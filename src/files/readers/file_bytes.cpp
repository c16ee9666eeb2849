// Whole-file reads for the delimited and JSON-lines readers.
#include "files/readers/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/values/value.h"
#include "files/readers/cells.h"

namespace zelk::tabular {
namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw ReadError{fmt::format("{}: {}", values::message_text(path), std::strerror(error))};
}

}  // namespace

FileBytes read_file_bytes(const std::string& path, std::size_t most, const std::function<void(std::string_view)>& look) {
  // Only a regular file is opened: a pipe named like a data file would
  // make the read wait for a writer.
  std::error_code opened;
  const beneath::Fd file = beneath::open_regular(path, opened);
  if (opened) throw ReadError{fmt::format("{}: {}", values::message_text(path), opened.message())};
  const int fd = file.get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(path, errno);
  // Read straight into the buffer, sized from the metadata; a file that
  // grows meanwhile is read to its end all the same. With a look, the head
  // alone first: a file the look refuses is never given room for the rest.
  FileBytes out;
  values::WordList<char>& bytes = out.bytes;
  const std::size_t total = info.st_size > 0 ? std::min(static_cast<std::size_t>(info.st_size), most) : 0;
  bytes.resize(look ? std::min(total, kHeadBytes) : total);
  std::size_t filled = 0;
  bool looked = !look;
  const auto look_once = [&] {
    if (looked) return;
    looked = true;
    look(std::string_view(bytes.data(), std::min(filled, kHeadBytes)));
  };
  char more[1 << 12];
  for (;;) {
    if (!looked && filled >= kHeadBytes) {
      look_once();
      if (bytes.size() < total) bytes.resize(total);
    }
    const bool full = filled == bytes.size();  // then only probe for an end or growth
    if (full && filled == most) {
      // One byte more tells whether the file goes on.
      char probe = 0;
      ssize_t n = 0;
      do n = ::read(fd, &probe, 1);
      while (n < 0 && errno == EINTR);
      out.cut = n > 0;
      break;
    }
    const ssize_t n = full ? ::read(fd, more, sizeof more) : ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, errno);
    }
    if (full) {
      const std::size_t kept = std::min(static_cast<std::size_t>(n), most - filled);
      bytes.insert(bytes.end(), more, more + kept);
      filled = bytes.size();
      if (kept < static_cast<std::size_t>(n)) {
        out.cut = true;
        break;
      }
    } else {
      filled += static_cast<std::size_t>(n);
    }
  }
  bytes.resize(filled);
  look_once();
  return out;
}

}  // namespace zelk::tabular
