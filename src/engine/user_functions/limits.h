// The limits of user-function calls.
#pragma once

#include <cstddef>

namespace zelk::eval {

// The most user-function calls active at once on one thread: the 1,000th
// nested call runs, the 1,001st fails with the RecursionLimit error.
inline constexpr size_t kRecursionLimit = 1000;

// How many of the most recent active calls the RecursionLimit message names
// before the refused one.
inline constexpr size_t kRecursionTraceShown = 8;

}  // namespace zelk::eval
