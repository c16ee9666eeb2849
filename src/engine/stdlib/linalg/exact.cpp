// Fraction-free elimination over whole numbers of any size, for the
// matrices whose elimination in 64-bit fractions overflowed on the way.
#include "engine/stdlib/linalg/exact.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/work.h"

namespace zelk::stdlib::linalg {

using values::ExpressionError;
using values::Fraction;

namespace {

using u128 = unsigned __int128;
using Limbs = std::vector<uint64_t>;  // least significant first, no leading zero limb

void trim(Limbs& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

int compare(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Limbs add(const Limbs& a, const Limbs& b) {
  const Limbs& longer = a.size() >= b.size() ? a : b;
  const Limbs& shorter = a.size() >= b.size() ? b : a;
  Limbs r(longer.size() + 1, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < longer.size(); ++i) {
    const u128 t = u128(longer[i]) + (i < shorter.size() ? shorter[i] : 0) + carry;
    r[i] = uint64_t(t);
    carry = uint64_t(t >> 64);
  }
  r[longer.size()] = carry;
  trim(r);
  return r;
}

// larger - smaller, for |larger| >= |smaller|.
Limbs subtract(const Limbs& larger, const Limbs& smaller) {
  Limbs r(larger.size(), 0);
  uint64_t borrow = 0;
  for (size_t i = 0; i < larger.size(); ++i) {
    const uint64_t s = i < smaller.size() ? smaller[i] : 0;
    const u128 take = u128(s) + borrow;
    r[i] = uint64_t(u128(larger[i]) - take);
    borrow = u128(larger[i]) < take ? 1 : 0;
  }
  trim(r);
  return r;
}

int trailing_zero_bits(const Limbs& a) {
  int bits = 0;
  for (uint64_t limb : a) {
    if (limb != 0) return bits + std::countr_zero(limb);
    bits += 64;
  }
  return bits;
}

void shift_right(Limbs& a, int bits) {
  const size_t limbs = size_t(bits / 64);
  const int rest = bits % 64;
  if (limbs >= a.size()) {
    a.clear();
    return;
  }
  a.erase(a.begin(), a.begin() + std::ptrdiff_t(limbs));
  if (rest != 0) {
    for (size_t i = 0; i < a.size(); ++i)
      a[i] = (a[i] >> rest) | (i + 1 < a.size() ? a[i + 1] << (64 - rest) : 0);
  }
  trim(a);
}

void shift_left(Limbs& a, int bits) {
  if (a.empty() || bits == 0) return;
  const int rest = bits % 64;
  Limbs r(size_t(bits / 64), 0);
  uint64_t carry = 0;
  for (uint64_t limb : a) {
    r.push_back(rest ? (limb << rest) | carry : limb);
    carry = rest ? limb >> (64 - rest) : 0;
  }
  r.push_back(carry);
  trim(r);
  a = std::move(r);
}

// A signed whole number of any size.
struct Whole {
  bool negative = false;
  Limbs magnitude;

  Whole() = default;
  explicit Whole(int64_t v) : negative(v < 0) {
    const uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    if (m != 0) magnitude.push_back(m);
  }
  Whole(bool neg, Limbs m) : negative(neg && !m.empty()), magnitude(std::move(m)) {}

  bool is_zero() const { return magnitude.empty(); }
};

Whole operator*(const Whole& a, const Whole& b) {
  if (a.is_zero() || b.is_zero()) return {};
  Limbs r(a.magnitude.size() + b.magnitude.size(), 0);
  for (size_t i = 0; i < a.magnitude.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.magnitude.size(); ++j) {
      const u128 t = u128(a.magnitude[i]) * b.magnitude[j] + r[i + j] + carry;
      r[i + j] = uint64_t(t);
      carry = uint64_t(t >> 64);
    }
    r[i + b.magnitude.size()] = carry;
  }
  trim(r);
  return {a.negative != b.negative, std::move(r)};
}

Whole operator-(const Whole& a, const Whole& b) {
  if (a.negative != b.negative) return {a.negative, add(a.magnitude, b.magnitude)};
  if (compare(a.magnitude, b.magnitude) >= 0) return {a.negative, subtract(a.magnitude, b.magnitude)};
  return {!a.negative, subtract(b.magnitude, a.magnitude)};
}

// a / d for a d that divides a exactly, by Hensel's division from the low
// limbs: no trial quotients, since each quotient limb is fixed modulo 2^64
// by the inverse of d's lowest limb (d made odd first).
Whole divided_exactly(const Whole& a, const Whole& d) {
  if (a.is_zero()) return {};
  Limbs n = a.magnitude;
  Limbs m = d.magnitude;
  const int twos = trailing_zero_bits(m);
  shift_right(n, twos);
  shift_right(m, twos);
  uint64_t inverse = m[0];  // right to 3 bits for an odd number; each step doubles them
  for (int step = 0; step < 5; ++step) inverse *= 2 - m[0] * inverse;
  if (n.size() < m.size()) return {};
  Limbs q(n.size() - m.size() + 1, 0);
  for (size_t i = 0; i < q.size(); ++i) {
    const uint64_t qi = n[i] * inverse;
    q[i] = qi;
    uint64_t carry = 0;
    uint64_t borrow = 0;
    for (size_t j = 0; j < m.size(); ++j) {
      const u128 p = u128(qi) * m[j] + carry;
      carry = uint64_t(p >> 64);
      const u128 take = u128(uint64_t(p)) + borrow;
      borrow = u128(n[i + j]) < take ? 1 : 0;
      n[i + j] = uint64_t(u128(n[i + j]) - take);
    }
    for (size_t k = i + m.size(); k < n.size() && (carry != 0 || borrow != 0); ++k) {
      const u128 take = u128(carry) + borrow;
      borrow = u128(n[k]) < take ? 1 : 0;
      n[k] = uint64_t(u128(n[k]) - take);
      carry = 0;
    }
  }
  trim(q);
  return {a.negative != d.negative, std::move(q)};
}

// The greatest common divisor of the magnitudes, by Stein's binary method.
Limbs gcd(Limbs a, Limbs b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int za = trailing_zero_bits(a);
  const int zb = trailing_zero_bits(b);
  shift_right(a, za);
  shift_right(b, zb);
  while (true) {
    const int c = compare(a, b);
    if (c == 0) break;
    if (c > 0) std::swap(a, b);
    b = subtract(b, a);
    shift_right(b, trailing_zero_bits(b));
  }
  shift_left(a, std::min(za, zb));
  return a;
}

std::optional<int64_t> to_i64(const Whole& w) {
  if (w.is_zero()) return 0;
  if (w.magnitude.size() > 1) return std::nullopt;
  const uint64_t m = w.magnitude[0];
  if (m > (w.negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return std::nullopt;
  return w.negative ? int64_t(uint64_t(0) - m) : int64_t(m);
}

// numerator / denominator in lowest terms, or Overflow when a part does not
// fit 64 bits.
Fraction reduced(const Whole& numerator, const Whole& denominator) {
  const Whole common(false, gcd(numerator.magnitude, denominator.magnitude));
  Whole n = divided_exactly(numerator, common);
  Whole d = divided_exactly(denominator, common);
  if (d.negative) {
    n.negative = !n.negative && !n.is_zero();
    d.negative = false;
  }
  const std::optional<int64_t> top = to_i64(n);
  const std::optional<int64_t> bottom = to_i64(d);
  if (!top || !bottom) throw ExpressionError::overflow();
  return Fraction{*top, *bottom};
}

}  // namespace

Elimination<FractionField> eliminate_exactly(Rows<FractionField>& rows, size_t columns, Determinant determinant) {
  const size_t count = rows.size();
  // Each row times the least common multiple of its denominators; the
  // product of those multipliers divides the whole determinant back.
  std::vector<std::vector<Whole>> whole(count);
  Whole scale(1);
  for (size_t i = 0; i < count; ++i) {
    Whole multiple(1);
    for (const Fraction& x : rows[i]) {
      charge_work(1 + multiple.magnitude.size());
      const Whole d(x.denominator);
      const Whole common(false, gcd(multiple.magnitude, d.magnitude));
      multiple = divided_exactly(multiple, common) * d;
    }
    charge_work(scale.magnitude.size() * multiple.magnitude.size());
    scale = scale * multiple;
    whole[i].reserve(rows[i].size());
    for (const Fraction& x : rows[i])
      whole[i].push_back(Whole(x.numerator) * divided_exactly(multiple, Whole(x.denominator)));
  }
  // Bareiss's step, on every other row (Gauss-Jordan): each new entry is a
  // minor of the whole rows, so the division by the previous pivot is exact.
  Whole previous(1);
  size_t r = 0;
  bool negated = false;
  for (size_t c = 0; c < columns && r < count; ++c) {
    size_t p = r;
    while (p < count && whole[p][c].is_zero()) ++p;
    if (p == count) continue;
    if (p != r) {
      std::swap(whole[p], whole[r]);
      negated = !negated;
    }
    const Whole pivot = whole[r][c];
    // Each row's update multiplies and divides numbers of as many words as
    // the pivot's and the previous pivot's: charged ahead, a step a word of
    // each element (work.h).
    const uint64_t words = 1 + pivot.magnitude.size() + previous.magnitude.size();
    for (size_t i = 0; i < count; ++i) {
      if (i == r) continue;
      charge_work(whole[i].size() * words);
      const Whole factor = whole[i][c];
      for (size_t j = 0; j < whole[i].size(); ++j)
        whole[i][j] = divided_exactly(pivot * whole[i][j] - factor * whole[r][j], previous);
    }
    previous = pivot;
    ++r;
  }
  Elimination<FractionField> out{FractionField::one(), r};
  const bool full = r == count && r == columns;
  if (determinant == Determinant::Track) {
    if (r < columns) {
      out.determinant = FractionField::zero();
    } else {
      Whole det = previous;
      if (negated) det.negative = !det.negative && !det.is_zero();
      out.determinant = reduced(det, scale);
    }
  }
  if (full) {
    // Every pivot row now holds the last pivot on the diagonal and the
    // carried elements times it.
    for (size_t i = 0; i < count; ++i) {
      charge_work(whole[i].size() * (1 + previous.magnitude.size()));
      rows[i].resize(whole[i].size());
      for (size_t j = 0; j < whole[i].size(); ++j)
        rows[i][j] = j < columns ? (i == j ? FractionField::one() : FractionField::zero())
                                 : reduced(whole[i][j], previous);
    }
  }
  return out;
}

}  // namespace zelk::stdlib::linalg
