// Finding this program's child processes in /proc and ending those it
// started itself.
#include "desktop/child_processes.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelk::desktop {

namespace {

// A descriptor that holds a process, and a signal sent through one (the C
// library's own wrappers are not declared for C++ in every version).
int hold_process(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void kill_held(int held) { syscall(SYS_pidfd_send_signal, held, SIGKILL, nullptr, 0); }

// What /proc tells of a process: its parent and when it started (in clock
// ticks after the system's start).
struct Status {
  pid_t parent = 0;
  unsigned long long started = 0;
};

// None when the process is gone.
std::optional<Status> status_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return std::nullopt;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return std::nullopt;
  // "pid (name) state parent …": the name may hold spaces and brackets of
  // its own, so the fields after it, one word each, start at its last ')'.
  // The start time is the 22nd field, the 20th after the name.
  const std::string text(line);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(text).substr(close + 1);
  while (fields.size() < 20) {
    const auto begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const auto end = std::min(rest.find_first_of(" \n"), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  int parent = 0;
  unsigned long long started = 0;
  if (std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), parent).ec != std::errc() ||
      std::from_chars(fields[19].data(), fields[19].data() + fields[19].size(), started).ec != std::errc())
    return std::nullopt;
  return Status{static_cast<pid_t>(parent), started};
}

// The children of `self` with their start times.
std::vector<std::pair<pid_t, unsigned long long>> children_of(pid_t self) {
  std::vector<std::pair<pid_t, unsigned long long>> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    const std::optional<Status> status = status_of(static_cast<pid_t>(pid));
    if (status && status->parent == self) found.emplace_back(static_cast<pid_t>(pid), status->started);
  }
  closedir(proc);
  return found;
}

}  // namespace

ChildProcesses::ChildProcesses() : noted_(children_of(getpid())) {}

void ChildProcesses::end_started() const {
  const pid_t self = getpid();
  const auto noted = [&](pid_t pid, unsigned long long started) {
    return std::find(noted_.begin(), noted_.end(), std::pair{pid, started}) != noted_.end();
  };
  // A process is held by a descriptor of its own before it is killed, so a
  // number that a process ended meanwhile gave to another one is never
  // killed: the parent and start are checked again once the descriptor
  // holds it.
  for (const auto& [pid, started] : children_of(self)) {
    if (noted(pid, started)) continue;
    const int held = hold_process(pid);
    if (held < 0) {
      // A system without such descriptors: the plain kill.
      if (errno == ENOSYS) kill(pid, SIGKILL);
      continue;
    }
    const std::optional<Status> now = status_of(pid);
    if (now && now->parent == self && now->started == started) kill_held(held);
    close(held);
  }
}

}  // namespace zelk::desktop
