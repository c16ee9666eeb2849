// The powers of ten the number kernels scale by, one table per width: 10^0
// ... 10^18 for signed 64-bit kernels that bring decimal scales together on
// plain integers, 10^0 ... 10^38 for the 128-bit decimal arithmetic.
#pragma once

#include <array>
#include <cstdint>

namespace zelk::values {

template <class T, int Last>
constexpr std::array<T, Last + 1> powers_of_ten() {
  std::array<T, Last + 1> powers{};
  powers[0] = 1;
  for (int i = 1; i <= Last; ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}

inline constexpr int kMaxInt64Pow10 = 18;
inline constexpr auto kInt64Pow10 = powers_of_ten<int64_t, kMaxInt64Pow10>();

// Decimal digits that always fit in 128 bits (10^38 < 2^128).
inline constexpr int kU128Digits = 38;
inline constexpr auto kU128Pow10 = powers_of_ten<unsigned __int128, kU128Digits>();

}  // namespace zelk::values
