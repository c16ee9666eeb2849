// Telling whether a step read a file, and changing a file's bytes so that
// only its change time tells it from before. A file rewritten with its old
// size and modification time put back is still a changed file to the reader
// cache, so tests that want to see a read spared watch the file's opens.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace zelk::tabular::testing_support {

// Counts the times a file is opened from now on, or with IN_ACCESS the
// reads of its bytes.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path, std::uint32_t events = IN_OPEN)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), events_(events) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), events), 0);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // The opens since the watch began or since the last call; the kernel
  // queues each event before the open returns.
  int opens() { return events(); }
  int events() {
    int count = 0;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if (event->mask & events_) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
  std::uint32_t events_;
};

// Waits until the file system's clock has moved past the file's change
// time, so that the next change of the file gives it another one: the clock
// it stamps files with may tick only every few milliseconds.
inline void until_change_time_passes(const std::string& path, const std::string& probe) {
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  for (;;) {
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::futimens(fd, nullptr), 0);  // stamps the probe's change time now
    struct stat now {};
    ASSERT_EQ(::fstat(fd, &now), 0);
    ::close(fd);
    if (now.st_ctim.tv_sec != file.st_ctim.tv_sec || now.st_ctim.tv_nsec != file.st_ctim.tv_nsec) return;
  }
}

}  // namespace zelk::tabular::testing_support
