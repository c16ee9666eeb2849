// Reading back what a test wrote to disk, and marking files as chattr does.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelk::test_files {

// The whole file as bytes; empty when it can't be read.
inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted: a save must leave no stray file behind.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An inode flag (FS_IMMUTABLE_FL, chattr +i, or FS_APPEND_FL, +a) on a
// file or folder while it lives, taken off again so that the test's folder
// can be removed. `set` is false where the file system or the user can't
// set it (only root may, on a file system that keeps such flags).
class InodeFlag {
 public:
  InodeFlag(const std::filesystem::path& path, int flag) : path_(path), flag_(flag) { set_ = change(true); }
  ~InodeFlag() {
    if (set_) change(false);
  }
  InodeFlag(const InodeFlag&) = delete;
  InodeFlag& operator=(const InodeFlag&) = delete;

  bool set() const { return set_; }

 private:
  bool change(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag_ : flags & ~flag_;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::filesystem::path path_;
  int flag_;
  bool set_ = false;
};

}  // namespace zelk::test_files
