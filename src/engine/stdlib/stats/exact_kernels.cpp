// The stats module's decimal kernels. Every step is one checked decimal
// operation in the order written, so the digits of a result are those of
// the same steps rounded to the decimal type one at a time.
#include "engine/stdlib/stats/exact_kernels.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "engine/error/error.h"
#include "engine/stdlib/work.h"

namespace zelk::stdlib::stats {

using values::ErrorCategory;
using values::ExpressionError;
using values::Rounding;
using values::throw_error;

namespace {

Decimal checked(std::optional<Decimal> result) {
  if (!result) throw ExpressionError::overflow();
  return *result;
}

Decimal plus(const Decimal& a, const Decimal& b) { return checked(a.checked_add(b)); }
Decimal minus(const Decimal& a, const Decimal& b) { return checked(a.checked_sub(b)); }
Decimal times(const Decimal& a, const Decimal& b) { return checked(a.checked_mul(b)); }
Decimal over(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) throw ExpressionError::division_by_zero();
  return checked(a.checked_div(b));
}

Decimal count(size_t n) { return Decimal::from_i64(static_cast<int64_t>(n)); }

// Every pass over the values after the walk that read them is charged
// ahead (work.h).
Decimal sum(std::span<const Decimal> values) {
  charge_work(values.size());
  Decimal total;
  for (const Decimal& v : values) total = plus(total, v);
  return total;
}

Decimal mean(std::span<const Decimal> values) { return over(sum(values), count(values.size())); }

// The decimal square root; a variance is never negative, so there is one.
Decimal root(const Decimal& d) { return d.sqrt().value_or(Decimal::zero()); }

Decimal to_27_places(const Decimal& d) { return checked(d.round_dp(27, Rounding::HalfEven)); }

}  // namespace

Decimal variance_over(std::span<const Decimal> values, int ddof, std::string_view name) {
  const size_t n = values.size();
  if (n < static_cast<size_t>(ddof) + 1)
    throw_error(ErrorCategory::Value, fmt::format("stats::{} needs at least {} values.", name, ddof + 1));
  const Decimal m = mean(values);
  charge_work(n);
  Decimal squares;
  for (const Decimal& v : values) {
    const Decimal d = minus(v, m);
    squares = plus(squares, times(d, d));
  }
  return over(squares, count(n - static_cast<size_t>(ddof)));
}

Decimal stdev_over(std::span<const Decimal> values, int ddof, std::string_view name) {
  return root(variance_over(values, ddof, name));
}

Decimal covariance(std::span<const Decimal> xs, std::span<const Decimal> ys, int ddof) {
  const Decimal mx = mean(xs);
  const Decimal my = mean(ys);
  Decimal products;
  const size_t n = std::min(xs.size(), ys.size());
  charge_work(n);
  for (size_t i = 0; i < n; ++i) products = plus(products, times(minus(xs[i], mx), minus(ys[i], my)));
  return over(products, count(xs.size() - static_cast<size_t>(ddof)));
}

Decimal correl(std::span<const Decimal> xs, std::span<const Decimal> ys) {
  const Decimal sx = root(covariance(xs, xs, 0));
  const Decimal sy = root(covariance(ys, ys, 0));
  const Decimal spread = times(sx, sy);
  if (spread.is_zero()) throw_error(ErrorCategory::Value, "stats::correl needs values that vary.");
  return to_27_places(over(covariance(xs, ys, 0), spread));
}

Decimal rsq(std::span<const Decimal> ys, std::span<const Decimal> xs) {
  const Decimal c = covariance(xs, ys, 0);
  const Decimal vx = covariance(xs, xs, 0);
  const Decimal vy = covariance(ys, ys, 0);
  if (vx.is_zero() || vy.is_zero()) throw_error(ErrorCategory::Value, "stats::rsq needs values that vary.");
  return to_27_places(over(times(c, c), times(vx, vy)));
}

Line regression(std::span<const Decimal> ys, std::span<const Decimal> xs, std::string_view name) {
  const Decimal mx = mean(xs);
  const Decimal my = mean(ys);
  Decimal sxx;
  charge_work(xs.size());
  for (const Decimal& x : xs) {
    const Decimal d = minus(x, mx);
    sxx = plus(sxx, times(d, d));
  }
  if (sxx.is_zero())
    throw_error(ErrorCategory::Value, fmt::format("stats::{} needs x values that aren't all the same.", name));
  Decimal sxy;
  charge_work(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) sxy = plus(sxy, times(minus(xs[i], mx), minus(ys[i], my)));
  const Decimal slope = over(sxy, sxx);
  return Line{slope, minus(my, times(slope, mx))};
}

Decimal forecast(const Line& line, const Decimal& x) { return plus(line.intercept, times(line.slope, x)); }

Decimal percentile(Decimals values, const Decimal& p, std::string_view name) {
  if (values.empty()) throw_error(ErrorCategory::Value, fmt::format("stats::{} of no values.", name));
  if (p < Decimal::zero() || p > Decimal::one())
    throw_error(ErrorCategory::Value, fmt::format("stats::{} needs a fraction from 0 to 1 (or 0% to 100%).", name));
  const size_t n = values.size();
  const Decimal r = times(p, count(n - 1));
  const Decimal whole = r.floor();
  const auto lo = static_cast<size_t>(whole.to_i64().value_or(0));
  const size_t hi = std::min(lo + 1, n - 1);
  // Only the values at lo and hi of the sorted order matter: a selection
  // finds them without sorting the rest. Values equal by value may differ
  // in scale, which no step below can tell apart.
  const auto at_lo = values.begin() + static_cast<std::ptrdiff_t>(lo);
  // The selection and the smallest of the rest: a pass or two each.
  charge_work(3 * n);
  std::nth_element(values.begin(), at_lo, values.end());
  const Decimal low = *at_lo;
  const Decimal high = hi == lo ? low : *std::min_element(at_lo + 1, values.end());
  return plus(low, times(minus(high, low), minus(r, whole)));
}

namespace {

// Counts of equal values in first-seen order, through an open-addressed
// table of indices into that order, keyed by the normal form (1.0 and 1.00
// are one key).
class Tally {
 public:
  explicit Tally(size_t expected) : slots_(std::bit_ceil(std::max<size_t>(expected * 2, 16)), kEmpty) {
    seen_.reserve(expected);
  }

  void add(const Decimal& value) {
    const Decimal key = value.normalize();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) {
        slots_[i] = static_cast<uint32_t>(seen_.size());
        seen_.push_back({key, 1});
        return;
      }
      Entry& entry = seen_[slots_[i]];
      if (entry.key.identical(key)) {
        ++entry.count;
        return;
      }
    }
  }

  struct Entry {
    Decimal key;
    size_t count;
  };
  const std::vector<Entry>& seen() const { return seen_; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  static size_t hash(const Decimal& d) {
    const values::u128 m = d.mantissa();
    uint64_t h = static_cast<uint64_t>(m) ^ (static_cast<uint64_t>(m >> 64) * 0x9e3779b97f4a7c15ULL);
    h ^= (uint64_t{d.scale()} << 1 | uint64_t{d.is_negative()}) * 0xc2b2ae3d27d4eb4fULL;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<size_t>(h ^ (h >> 32));
  }

  std::vector<uint32_t> slots_;
  std::vector<Entry> seen_;
};

}  // namespace

Decimal mode(std::span<const Decimal> values) {
  charge_work(values.size());
  Tally tally(values.size());
  for (const Decimal& v : values) tally.add(v);
  const Tally::Entry* best = nullptr;
  for (const Tally::Entry& entry : tally.seen())
    if (!best || entry.count > best->count) best = &entry;
  if (!best || best->count < 2)
    throw_error(ErrorCategory::Value, "stats::mode needs a value that appears more than once.");
  return best->key;
}

Decimal kth(Decimals values, int64_t k, bool largest, std::string_view name) {
  const auto n = static_cast<int64_t>(values.size());
  if (k < 1 || k > n) throw_error(ErrorCategory::Value, fmt::format("stats::{}'s k must be 1 to {}.", name, n));
  // The k-th of the ascending order, or of its reverse.
  const auto at = values.begin() + (largest ? n - k : k - 1);
  charge_work(2 * static_cast<uint64_t>(n));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

int64_t rank(const Decimal& x, std::span<const Decimal> values, bool ascending) {
  int64_t before = 0;
  bool present = false;
  charge_work(values.size());
  for (const Decimal& v : values) {
    const auto order = v <=> x;
    if (order == 0) present = true;
    if (ascending ? order < 0 : order > 0) ++before;
  }
  if (!present) throw_error(ErrorCategory::Value, "stats::rank's value isn't among the values.");
  return before + 1;
}

}  // namespace zelk::stdlib::stats
