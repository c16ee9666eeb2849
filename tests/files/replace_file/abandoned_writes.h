// What tests of the sweep of killed writes start from: the temporary file a
// write killed half-way really leaves (made by a child process that ends in
// the middle of its write), and another process holding a file open, with
// or without a lock, or mapped into its memory, as long as it lives.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/functions/file_helpers.h"
#include "files/replace_file/replace_file.h"
#include "tools/in_child.h"

namespace zelk::test_files {

// The name of the temporary file that a write of `target`, killed while it
// wrote, left beside it; empty when it left none.
inline std::string killed_write(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  const std::vector<std::string> before = names_in(folder);
  test_tools::in_child([&] {
    file_bridge::replace_file_with(target, [](file_bridge::FileSink& sink) {
      sink.text() += "half of what was to be written";
      sink.finish();
      ::_exit(0);
    });
    return std::string();
  });
  for (const std::string& name : names_in(folder))
    if (std::find(before.begin(), before.end(), name) == before.end()) return name;
  return "";
}

// How another process holds a file: open for appending (as a program
// writing a log does), or also under a lock of flock's or of fcntl's, or
// only mapped into its memory, its descriptor closed (as a program reading
// a file through a mapping may).
enum class Hold { Open, Flock, Fcntl, Mapped };

// Another process holding the file as asked until this goes out of scope.
class OtherProcess {
 public:
  OtherProcess(const std::filesystem::path& file, Hold hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(file.c_str(), hold == Hold::Mapped ? O_RDONLY : O_WRONLY | O_APPEND);
      bool held = fd >= 0;
      if (held && hold == Hold::Mapped) {
        struct stat st {};
        held = ::fstat(fd, &st) == 0 && st.st_size > 0 &&
               ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED &&
               ::close(fd) == 0;
      }
      if (held && hold == Hold::Flock) held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (held && hold == Hold::Fcntl) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = ::fcntl(fd, F_SETLK, &lock) == 0;
      }
      const char answer = held ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    if (pid_ > 0 && ::read(ready[0], &answer, 1) == 1) holding_ = answer == 'y';
    ::close(ready[0]);
  }
  ~OtherProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  // Whether it holds the file as asked.
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

}  // namespace zelk::test_files
