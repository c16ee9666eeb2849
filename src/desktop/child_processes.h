// The processes the window started: the web view's helpers (the page's
// process, the network process). They end with the window: left to notice
// on their own that the program is gone, they run their exit work first,
// which takes seconds when the machine is busy. A child the program had
// before its window (a launcher's helper it inherited: `sh -c 'helper &
// exec zelk'` leaves the helper as the program's child) is none of the
// window's and is left alone.
#pragma once

#include <sys/types.h>

#include <utility>
#include <vector>

namespace zelk::desktop {

class ChildProcesses {
 public:
  // Notes the children this process has now: those it had before it
  // started anything of its own.
  ChildProcesses();

  // Kills every child started since (nothing of theirs is kept past the
  // window), without waiting for them: the system ends them while this
  // program ends. The children noted at the start are left running.
  void end_started() const;

 private:
  // A child by its number and the moment it started, so that a number
  // given again to a later child is not taken for a noted one.
  std::vector<std::pair<pid_t, unsigned long long>> noted_;
};

}  // namespace zelk::desktop
