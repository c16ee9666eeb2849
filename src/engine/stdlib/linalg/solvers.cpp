// The members that work on a whole matrix: determinant, inverse, solve,
// trace and rank. determinant, trace and rank are exact for int and
// fraction matrices; inverse and solve are exact only with a fraction
// argument and no decimal one.
#include <fmt/format.h>

#include <type_traits>

#include "engine/error/error.h"
#include "engine/stdlib/linalg/bodies.h"
#include "engine/stdlib/linalg/exact.h"
#include "engine/stdlib/linalg/kernels.h"

namespace zelk::stdlib::linalg::bodies {

using values::ErrorCategory;
using values::throw_error;
using values::Value;

namespace {

using D = DecimalField;
using Q = FractionField;

// n for rows that make an n × n matrix, n ≥ 1; otherwise
// "linalg::{} needs a square matrix." (Value).
template <Field F>
size_t square_size(const Rows<F>& rows, std::string_view member) {
  if (rows.empty() || rows.front().size() != rows.size())
    throw_error(ErrorCategory::Value, fmt::format("linalg::{} needs a square matrix.", member));
  return rows.size();
}

[[noreturn]] void singular() { throw_error(ErrorCategory::Value, "Matrix is singular."); }

// eliminate, and for fractions whose 64-bit parts overflowed on the way,
// eliminate_exactly on the rows `read` gives afresh (the failed attempt
// left them half reduced): an exact answer that fits is never refused for
// the size of the numbers between.
template <Field F, class Read>
Elimination<F> eliminate_rows(Rows<F>& rows, size_t columns, Determinant determinant, const Read& read) {
  if constexpr (std::is_same_v<F, Q>) {
    try {
      return eliminate<F>(rows, columns, determinant);
    } catch (const values::ExpressionError& e) {
      if (e.category != ErrorCategory::Overflow) throw;
    }
    rows = read();
    return eliminate_exactly(rows, columns, determinant);
  } else {
    return eliminate<F>(rows, columns, determinant);
  }
}

template <Field F>
Value determinant_in(const values::Matrix& m, Kind kind) {
  Rows<F> r = rows<F>(m);
  const size_t n = square_size<F>(r, "determinant");
  return to_value(eliminate_rows<F>(r, n, Determinant::Track, [&] { return rows<F>(m); }).determinant, kind);
}

template <Field F>
Value trace_in(const values::Matrix& m, Kind kind) {
  const Rows<F> r = rows<F>(m);
  const size_t n = square_size<F>(r, "trace");
  typename F::Element sum = F::zero();
  for (size_t i = 0; i < n; ++i) sum = F::plus(sum, r[i][i]);
  return to_value(sum, kind);
}

template <Field F>
Value rank_in(const values::Matrix& m) {
  Rows<F> r = rows<F>(m);
  const size_t columns = r.empty() ? 0 : r.front().size();
  return Value::integer(
      static_cast<int64_t>(eliminate_rows<F>(r, columns, Determinant::Skip, [&] { return rows<F>(m); }).rank));
}

template <Field F>
Value inverse_in(const values::Matrix& m, Kind kind) {
  // Each row gets the matching row of the identity behind it, in place.
  auto read = [&] {
    Rows<F> r = rows<F>(m, m.rows.size());
    const size_t n = square_size<F>(r, "inverse");
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) r[i].push_back(i == j ? F::one() : F::zero());
    return r;
  };
  Rows<F> r = read();
  const size_t n = r.size();
  if (eliminate_rows<F>(r, n, Determinant::Skip, read).rank < n) singular();
  return to_matrix<F>(r, kind, n);
}

template <Field F>
Value solve_in(const values::Matrix& m, const Value& b, Kind kind) {
  Rows<F> r = rows<F>(m, 1);
  const Vector<F> rhs = elements<F>(b);
  const size_t n = square_size<F>(r, "solve");
  if (rhs.size() != n)
    throw_error(ErrorCategory::Value,
                fmt::format("linalg::solve needs {} right-hand values, got {}.", n, rhs.size()));
  auto extend = [&](Rows<F>& rows) {
    for (size_t i = 0; i < n; ++i) rows[i].push_back(rhs[i]);
  };
  extend(r);
  auto read = [&] {
    Rows<F> again = rows<F>(m, 1);
    extend(again);
    return again;
  };
  if (eliminate_rows<F>(r, n, Determinant::Skip, read).rank < n) singular();
  Vector<F> x;
  x.reserve(n);
  for (const Vector<F>& row : r) x.push_back(row[n]);
  return to_array<F>(x, kind);
}

}  // namespace

Value determinant(const Args& args, const Kinds& kinds) {
  const values::Matrix& m = matrix_of(args[0]);
  return kinds[0] == Kind::Decimal ? determinant_in<D>(m, Kind::Decimal) : determinant_in<Q>(m, kinds[0]);
}

Value trace(const Args& args, const Kinds& kinds) {
  const values::Matrix& m = matrix_of(args[0]);
  return kinds[0] == Kind::Decimal ? trace_in<D>(m, Kind::Decimal) : trace_in<Q>(m, kinds[0]);
}

Value rank(const Args& args, const Kinds& kinds) {
  const values::Matrix& m = matrix_of(args[0]);
  return kinds[0] == Kind::Decimal ? rank_in<D>(m) : rank_in<Q>(m);
}

Value inverse(const Args& args, const Kinds& kinds) {
  const values::Matrix& m = matrix_of(args[0]);
  return kinds[0] == Kind::Fraction ? inverse_in<Q>(m, Kind::Fraction) : inverse_in<D>(m, Kind::Decimal);
}

Value solve(const Args& args, const Kinds& kinds) {
  const values::Matrix& m = matrix_of(args[0]);
  return joined(kinds[0], kinds[1]) == Kind::Fraction ? solve_in<Q>(m, args[1], Kind::Fraction)
                                                      : solve_in<D>(m, args[1], Kind::Decimal);
}

}  // namespace zelk::stdlib::linalg::bodies
