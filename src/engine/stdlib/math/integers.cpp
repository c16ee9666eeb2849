// The math module's integer functions over 64-bit integers, with 128-bit
// steps where a product may pass the 64-bit range before it is checked.
#include <cmath>
#include <limits>

#include "engine/error/error.h"
#include "engine/stdlib/math/elementary.h"

namespace zelk::stdlib::math {

using values::ErrorCategory;
using values::ExpressionError;
using values::i128;
using values::throw_error;

namespace {

uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }

uint64_t euclid(uint64_t p, uint64_t q) {
  while (q != 0) {
    const uint64_t r = p % q;
    p = q;
    q = r;
  }
  return p;
}

// A result that must fit a signed 64-bit integer.
int64_t fitted(i128 v) {
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
    throw ExpressionError::overflow();
  return static_cast<int64_t>(v);
}

}  // namespace

// The magnitude 2^63 (only from -2^63) has no signed 64-bit form: overflow.
int64_t gcd(int64_t a, int64_t b) { return fitted(euclid(magnitude(a), magnitude(b))); }

int64_t lcm(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  const i128 g = euclid(magnitude(a), magnitude(b));
  // |a / g| and |b| are at most 2^63, so the product fits 128 bits.
  const i128 product = i128(b) * (i128(a) / g);
  return fitted(product < 0 ? -product : product);
}

int64_t isqrt(int64_t n) {
  if (n < 0) throw_error(ErrorCategory::Value, "isqrt() of a negative number.");
  // The float root (below 2^32) is within a step or two; the steps make
  // it exact.
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (i128(r) * r > n) --r;
  while (i128(r + 1) * (r + 1) <= n) ++r;
  return r;
}

int64_t combinations(int64_t n, int64_t k, bool choose) {
  if (n < 0 || k < 0) throw_error(ErrorCategory::Value, "comb() and perm() need n ≥ 0 and k ≥ 0.");
  if (n < k) return 0;
  i128 c = 1;
  if (choose) {
    // c is C(n, i) after step i, so the division is exact and every
    // intermediate is itself a binomial coefficient.
    const int64_t m = std::min(k, n - k);
    for (int64_t i = 1; i <= m; ++i) c = fitted(c * (n - i + 1) / i);
  } else {
    for (int64_t i = 0; i < k; ++i) c = fitted(c * (n - i));
  }
  return static_cast<int64_t>(c);
}

}  // namespace zelk::stdlib::math
