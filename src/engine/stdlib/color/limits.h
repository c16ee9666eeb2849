// Limits of the color module.
#pragma once

#include <cstdint>

namespace zelk::stdlib::color {

// The most colours palette("sequential" or "diverging", n) makes: a count
// past it is refused before any memory is asked for.
inline constexpr int64_t kMaxPaletteColors = 10'000'000;

}  // namespace zelk::stdlib::color
