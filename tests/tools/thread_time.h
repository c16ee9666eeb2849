// The processor time a thread has taken: what a call worked, however
// loaded the machine is. A budget's clock is the wall's, which runs at
// least as fast, so work that ends at its budget's time has taken no more
// than that time and a little of the processor, whatever the wall's time
// then shows on a busy machine.
#pragma once

#include <time.h>

#include <chrono>

namespace zelk::test_tools {

// This thread's, or the thread's whose clock `clock` is (pthread_getcpuclockid).
inline std::chrono::nanoseconds thread_time(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace zelk::test_tools
