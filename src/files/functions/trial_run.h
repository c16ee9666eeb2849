// A run made only to learn whether it succeeds, whose failure is never
// told: a host trying something it has another way to do (the grid tries
// a retype through a load's schema before a cast step). While a TrialRun
// lives on the thread, a load stops at the first cell it can't read
// instead of reading the whole file to count every problem, and what a
// load meets is not kept as the file's answer (kept_loads.cpp), since a
// failure cut short is no answer a later run may give. Scopes nest.
#pragma once

#include <cstdint>

namespace zelk::file_bridge {

class TrialRun {
 public:
  TrialRun() : outer_(active_) { active_ = true; }
  ~TrialRun() { active_ = outer_; }
  TrialRun(const TrialRun&) = delete;
  TrialRun& operator=(const TrialRun&) = delete;

  static bool active() { return active_; }

 private:
  static inline constinit thread_local bool active_ = false;
  bool outer_;
};

// The cells loads on this thread have read as a type a schema declares,
// all told: what a trial cost is counted by it, whatever the machine's
// speed (a refused trial reads no further than its first problem).
uint64_t declared_cells_read();

}  // namespace zelk::file_bridge
