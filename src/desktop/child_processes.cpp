// Finding this program's child processes in /proc and ending them.
#include "desktop/child_processes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelk::desktop {

namespace {

// A descriptor that holds a process, and a signal sent through one (the C
// library's own wrappers are not declared for C++ in every version).
int hold_process(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void kill_held(int held) { syscall(SYS_pidfd_send_signal, held, SIGKILL, nullptr, 0); }

// The parent of process `pid` as /proc tells it; 0 when it is gone.
pid_t parent_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return 0;
  // "pid (name) state parent …": the name may hold spaces and brackets of
  // its own, so the fields after it start at its last ')'.
  const std::string text(line);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

std::vector<pid_t> children_of(pid_t self) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    if (parent_of(static_cast<pid_t>(pid)) == self) found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

}  // namespace

void end_child_processes() {
  const pid_t self = getpid();
  // A process is held by a descriptor of its own before it is killed, so a
  // number that a process ended meanwhile gave to another one is never
  // killed: the parent is checked again once the descriptor holds it.
  for (const pid_t pid : children_of(self)) {
    const int held = hold_process(pid);
    if (held < 0) {
      // A system without such descriptors: the plain kill.
      if (errno == ENOSYS) kill(pid, SIGKILL);
      continue;
    }
    if (parent_of(pid) == self) kill_held(held);
    close(held);
  }
}

}  // namespace zelk::desktop
