// The shared kernels of the linalg module, for both arithmetics.
#include "engine/stdlib/linalg/kernels.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <utility>

#include "engine/error/error.h"
#include "engine/stdlib/work.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::linalg {

using values::Decimal;
using values::ErrorCategory;
using values::Fraction;
using values::Type;
using values::Value;

template <Field F>
Vector<F> elements(const Value& vector) {
  const std::vector<Value>& values = elements_of(vector);
  Vector<F> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(F::from_value(v));
  return out;
}

template <Field F>
Rows<F> rows(const values::Matrix& matrix, size_t extra) {
  Rows<F> out;
  out.reserve(matrix.rows.size());
  for (const std::vector<Value>& row : matrix.rows) {
    Vector<F>& elements = out.emplace_back();
    elements.reserve(row.size() + extra);
    for (const Value& v : row) elements.push_back(F::from_value(v));
  }
  return out;
}

template <Field F>
typename F::Element dot(const Vector<F>& a, const Vector<F>& b) {
  if (a.size() != b.size())
    values::throw_error(ErrorCategory::Value,
                        fmt::format("linalg::dot needs vectors of the same length ({} vs {}).", a.size(), b.size()));
  // A pass over both vectors, after the walk that read them.
  charge_work(a.size());
  typename F::Element sum = F::zero();
  for (size_t i = 0; i < a.size(); ++i) sum = F::plus(sum, F::times(a[i], b[i]));
  return sum;
}

namespace {

// The row from `from` down holding the column's pivot, or none: the first
// qualifying element, then every later one at least as large.
template <Field F>
std::optional<size_t> find_pivot(const Rows<F>& rows, size_t from, size_t column) {
  std::optional<size_t> choice;
  Decimal largest;
  for (size_t i = from; i < rows.size(); ++i) {
    const auto& x = rows[i][column];
    if (!F::qualifies(x)) continue;
    const Decimal size = F::magnitude(x);
    if (!choice || size >= largest) {
      choice = i;
      largest = size;
    }
  }
  return choice;
}

// The product of the pivots, negated once per swap. In fractions the
// field's own product (an overflow there sends the caller to exact
// elimination); in decimals the product as it goes, until a step would
// leave the range: from there a mantissa near 1 and a power of ten, so
// that pivots of 10^20 and 10^-20 make the determinant they make.
template <Field F>
class PivotProduct {
 public:
  void negate() { value_ = F::minus(F::zero(), value_); }
  void times(const typename F::Element& pivot) { value_ = F::times(value_, pivot); }
  void clear() { value_ = F::zero(); }
  typename F::Element value() const { return value_; }

 private:
  typename F::Element value_ = F::one();
};

template <>
class PivotProduct<DecimalField> {
 public:
  void negate() { mantissa_ = -mantissa_; }
  void clear() {
    mantissa_ = Decimal::zero();
    shift_ = 0;
  }
  void times(const Decimal& pivot) {
    if (shift_ == 0) {
      if (const std::optional<Decimal> product = mantissa_.checked_mul(pivot)) {
        mantissa_ = *product;
        return;
      }
    }
    // Both near 1 first: their product then fits, and the powers of ten
    // add up beside it.
    Decimal factor = pivot;
    shift_ += take_power(mantissa_) + take_power(factor);
    mantissa_ = DecimalField::times(mantissa_, factor);
  }
  Decimal value() const {
    if (shift_ == 0 || mantissa_.is_zero()) return mantissa_;
    // Beyond 10^±64 the determinant is out of range, or below the last place.
    if (shift_ < -Decimal::kMaxRatioPower) return Decimal::zero();
    const std::optional<Decimal> d =
        shift_ > Decimal::kMaxRatioPower
            ? std::nullopt
            : mantissa_.scaled_ratio(Decimal::one(), Decimal::one(), int(shift_), Decimal::kMaxScale);
    if (!d) throw values::ExpressionError::overflow();
    return *d;
  }

 private:
  // x as m × 10^k with |m| between 1 and 10 (or so: the power is taken from
  // the double's logarithm); gives k, leaves m. Moving the point rounds
  // nothing but the places past 28.
  static int64_t take_power(Decimal& x) {
    if (x.is_zero()) return 0;
    const int64_t k = int64_t(std::floor(std::log10(std::fabs(x.to_f64()))));
    if (const std::optional<Decimal> m = x.scaled_ratio(Decimal::one(), Decimal::one(), int(-k), Decimal::kMaxScale))
      x = *m;
    else
      return 0;
    return k;
  }

  Decimal mantissa_ = Decimal::one();
  int64_t shift_ = 0;
};

}  // namespace

template <Field F>
Elimination<F> eliminate(Rows<F>& rows, size_t columns, Determinant determinant) {
  using Element = typename F::Element;
  const bool track = determinant == Determinant::Track;
  PivotProduct<F> det;
  size_t r = 0;
  for (size_t c = 0; r < rows.size() && c < columns; ++c) {
    const std::optional<size_t> p = find_pivot<F>(rows, r, c);
    if (!p) {
      if (track) det.clear();
      continue;
    }
    if (*p != r) {
      std::swap(rows[*p], rows[r]);
      if (track) det.negate();
    }
    Vector<F>& pivot_row = rows[r];
    const Element pivot = pivot_row[c];
    if (track) det.times(pivot);
    // Exact zeros stay zeros under division and subtraction, and no
    // operation on them can fail: skipping them changes no result, and
    // spares most of the work on an identity block.
    for (Element& x : pivot_row)
      if (!F::is_zero(x)) x = F::over(x, pivot);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Every column passes over every row once more: each pass is charged
      // (work.h).
      charge_work(rows[i].size());
      if (i == r) continue;
      Vector<F>& row = rows[i];
      const Element f = row[c];
      if (!F::qualifies(f)) continue;
      for (size_t j = 0; j < row.size(); ++j)
        if (!F::is_zero(pivot_row[j])) row[j] = F::minus(row[j], F::times(f, pivot_row[j]));
    }
    ++r;
  }
  if (r < columns) det.clear();
  return Elimination<F>{track ? det.value() : r < columns ? F::zero() : F::one(), r};
}

Value to_value(const Decimal& element, Kind) { return Value::decimal(element.normalize()); }

Value to_value(const Fraction& element, Kind kind) {
  switch (kind) {
    case Kind::Int:
      if (element.denominator == 1) return Value::integer(element.numerator);
      return Value::fraction(element);
    case Kind::Decimal: return Value::decimal(element.to_decimal().normalize());
    case Kind::Fraction: return Value::fraction(element);
  }
  return Value::fraction(element);
}

namespace {

Type element_type(const std::vector<Value>* first, Kind kind) {
  if (first && !first->empty()) return values::type_of(first->front());
  return Type::flat(kind_name(kind));
}

}  // namespace

template <Field F>
Value to_array(const Vector<F>& elements, Kind kind) {
  std::vector<Value> values;
  values.reserve(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    zelk::values::poll_element(i);
    values.push_back(to_value(elements[i], kind));
  }
  Type type = element_type(&values, kind);
  return Value::array(values::Array::make(std::move(values), std::move(type)));
}

template <Field F>
Value to_matrix(const Rows<F>& rows, Kind kind, size_t first) {
  std::vector<std::vector<Value>> out;
  out.reserve(rows.size());
  for (const Vector<F>& row : rows) {
    charge_work(row.size());
    std::vector<Value>& values = out.emplace_back();
    values.reserve(row.size() > first ? row.size() - first : 0);
    for (size_t j = first; j < row.size(); ++j) values.push_back(to_value(row[j], kind));
  }
  Type type = element_type(out.empty() ? nullptr : &out.front(), kind);
  return Value::matrix(values::Matrix::make(std::move(type), std::move(out)));
}

#define ZELK_LINALG_KERNELS(F)                                                              \
  template Vector<F> elements<F>(const Value&);                                             \
  template Rows<F> rows<F>(const values::Matrix&, size_t);                                  \
  template F::Element dot<F>(const Vector<F>&, const Vector<F>&);                           \
  template Elimination<F> eliminate<F>(Rows<F>&, size_t, Determinant);                      \
  template Value to_array<F>(const Vector<F>&, Kind);                                       \
  template Value to_matrix<F>(const Rows<F>&, Kind, size_t);

ZELK_LINALG_KERNELS(DecimalField)
ZELK_LINALG_KERNELS(FractionField)

#undef ZELK_LINALG_KERNELS

}  // namespace zelk::stdlib::linalg
