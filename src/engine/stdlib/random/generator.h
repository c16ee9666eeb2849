// The process-wide random generator (xoshiro256**, seeded on its first draw
// from the clock and the process id through SplitMix64) and the draws the
// random module's members make from it. Each draw takes the generator's
// lock once, for all its steps, rejected ones included.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/values/decimal.h"
#include "engine/values/value.h"

namespace zelk::stdlib::random {

// The generator state, four words s0..s3.
struct Xoshiro {
  std::array<uint64_t, 4> s{};

  // The state SplitMix64 expands from a seed.
  static Xoshiro seeded(uint64_t seed);
  // One step: the output, the state advanced.
  uint64_t next();
};

// One uniform draw in [0, 1) with exactly 18 decimal places, trailing zeros
// kept.
values::Decimal unit();

// One uniform draw from lo to hi inclusive (lo ≤ hi), by rejection sampling,
// so every value is equally likely; the full 64-bit range included.
int64_t randint(int64_t lo, int64_t hi);

// The decimals from lo to hi (lo ≤ hi), with the width between them
// computed before any draw, so a range the decimal type cannot span fails
// (Overflow) without advancing the generator.
class DecimalRange {
 public:
  DecimalRange(values::Decimal lo, values::Decimal hi);
  // lo + (hi − lo) × unit(), normalised.
  values::Decimal draw() const;

 private:
  values::Decimal lo_;
  values::Decimal width_;
};

// lo + (hi − lo) × unit(), normalised.
values::Decimal uniform(values::Decimal lo, values::Decimal hi);

// The first n elements of a partial Fisher-Yates shuffle of a copy of the
// values (n ≤ their number), as an array of `element_type`; an empty array
// of element type blank for n = 0.
values::Value sampled(const std::vector<values::Value>& values, size_t n, const values::Type& element_type);

// For tests only (no script reaches it): puts the generator in the state
// that `seed` expands to, so draws can be compared with another
// transcription of the same generator.
void seed_for_tests(uint64_t seed);

}  // namespace zelk::stdlib::random
