// The replace-file helper: resolve links, decide between a rename and an
// in-place write, and clean up after a failure.
#include "files/replace_file/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "files/replace_file/limits.h"

namespace zelk::file_bridge {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    const int taken = fd;
    fd = -1;
    return taken;
  }
};

// The file a chain of symbolic links ends at (which may not exist yet).
fs::path link_target(fs::path path) {
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code error;
    const fs::path next = fs::read_symlink(path, error);
    if (error) throw std::system_error(error);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  fail(ELOOP);
}

void write_in_place(const fs::path& path, std::span<const uint8_t> bytes, const FileWriter& writer) {
  Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0) fail(errno);
  writer(file.fd, bytes);
  if (::close(file.release()) != 0) fail(errno);
}

// A new file beside the target, opened 0666 (less the umask), or none when
// the folder refuses one.
std::optional<std::pair<fs::path, int>> create_temporary(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    fs::path name = folder / fmt::format(".{}.{:016x}.tmp", target.filename().string(), random());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_pair(std::move(name), fd);
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
}

void replace_file(const fs::path& path, std::span<const uint8_t> bytes, const FileWriter& writer) {
  const fs::path target = link_target(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) return write_in_place(target, bytes, writer);

  auto temporary = create_temporary(target);
  if (!temporary) return write_in_place(target, bytes, writer);
  const fs::path& name = temporary->first;
  Descriptor file{temporary->second};
  try {
    if (exists) {
      struct stat made {};
      if (::fstat(file.fd, &made) != 0) fail(errno);
      if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
        // The owner cannot be kept: give up the rename.
        ::close(file.release());
        ::unlink(name.c_str());
        return write_in_place(target, bytes, writer);
      }
      if (::fchmod(file.fd, old.st_mode & 07777) != 0) fail(errno);
    }
    writer(file.fd, bytes);
    if (::fsync(file.fd) != 0) fail(errno);
    if (::close(file.release()) != 0) fail(errno);
    if (::rename(name.c_str(), target.c_str()) != 0) fail(errno);
  } catch (...) {
    ::unlink(name.c_str());
    throw;
  }
}

}  // namespace zelk::file_bridge
