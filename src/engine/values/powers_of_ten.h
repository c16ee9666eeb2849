// The powers of ten a signed 64-bit integer holds, 10^0 ... 10^18, for the
// kernels that bring decimal scales together on plain integers.
#pragma once

#include <array>
#include <cstdint>

namespace zelk::values {

inline constexpr int kMaxInt64Pow10 = 18;

inline constexpr std::array<int64_t, kMaxInt64Pow10 + 1> kInt64Pow10 = [] {
  std::array<int64_t, kMaxInt64Pow10 + 1> powers{};
  powers[0] = 1;
  for (int i = 1; i <= kMaxInt64Pow10; ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

}  // namespace zelk::values
