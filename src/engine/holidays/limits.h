// Limits of the holiday calendars.
#pragma once

#include <cstddef>

namespace zelk::holidays {

// A calendar file may have at most this many bytes (1 MiB passes, one byte
// more fails), judged by its size before any of it is read: a calendar of
// a thousand rules takes some 60 KB, while the file is read whole at start
// and again whenever it changes.
inline constexpr std::size_t kMaxCalendarBytes = std::size_t{1} << 20;

}  // namespace zelk::holidays
