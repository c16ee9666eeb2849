// The vector members: dot, cross, norm, normalize, distance, angle and
// project. Each converts its first argument, then its second, in the
// arithmetic it has chosen from their kinds.
#include <algorithm>

#include "engine/error/error.h"
#include "engine/stdlib/linalg/bodies.h"
#include "engine/stdlib/linalg/kernels.h"
#include "engine/stdlib/math/math.h"
#include "engine/stdlib/work.h"

namespace zelk::stdlib::linalg::bodies {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::throw_error;
using values::Value;

namespace {

using D = DecimalField;
using Q = FractionField;

// A square root the decimal type does not give (of a negative number,
// which no caller passes) counts as 0.
Decimal root(const Decimal& x) { return x.sqrt().value_or(Decimal::zero()); }

Decimal length(const Vector<D>& v) { return root(linalg::dot<D>(v, v)); }

template <Field F>
Value dot_in(const Args& args, Kind kind) {
  const Vector<F> a = elements<F>(args[0]);
  const Vector<F> b = elements<F>(args[1]);
  return to_value(linalg::dot<F>(a, b), kind);
}

template <Field F>
Value cross_in(const Args& args, Kind kind) {
  const Vector<F> a = elements<F>(args[0]);
  const Vector<F> b = elements<F>(args[1]);
  if (a.size() != 3 || b.size() != 3) throw_error(ErrorCategory::Value, "linalg::cross needs two vectors of 3 elements.");
  const auto component = [&](size_t i, size_t j) {
    const auto left = F::times(a[i], b[j]);
    return F::minus(left, F::times(a[j], b[i]));
  };
  Vector<F> out;
  out.reserve(3);
  out.push_back(component(1, 2));
  out.push_back(component(2, 0));
  out.push_back(component(0, 1));
  return to_array<F>(out, kind);
}

template <Field F>
Value project_in(const Args& args, Kind kind) {
  const Vector<F> a = elements<F>(args[0]);
  const Vector<F> onto = elements<F>(args[1]);
  const auto ab = linalg::dot<F>(a, onto);
  const auto bb = linalg::dot<F>(onto, onto);
  typename F::Element factor;
  try {
    factor = F::over(ab, bb);
  } catch (const ExpressionError&) {
    throw_error(ErrorCategory::Value, "linalg::project onto a zero vector.");
  }
  Vector<F> out;
  out.reserve(onto.size());
  charge_work(onto.size());
  for (const auto& x : onto) out.push_back(F::times(x, factor));
  return to_array<F>(out, kind);
}

}  // namespace

Value dot(const Args& args, const Kinds& kinds) {
  const Kind kind = joined(kinds[0], kinds[1]);
  // An int vector with a fraction vector gives a fraction, whole or not.
  return kind == Kind::Decimal ? dot_in<D>(args, kind) : dot_in<Q>(args, kind);
}

Value cross(const Args& args, const Kinds& kinds) {
  const Kind kind = joined(kinds[0], kinds[1]);
  return kind == Kind::Decimal ? cross_in<D>(args, kind) : cross_in<Q>(args, kind);
}

Value norm(const Args& args, const Kinds&) {
  return Value::decimal(length(elements<D>(args[0])).normalize());
}

Value normalize(const Args& args, const Kinds&) {
  Vector<D> v = elements<D>(args[0]);
  const Decimal n = length(v);
  if (n.is_zero()) throw_error(ErrorCategory::Value, "linalg::normalize of a zero vector.");
  charge_work(v.size());
  for (Decimal& x : v) x = D::over(x, n);
  return to_array<D>(v, Kind::Decimal);
}

Value distance(const Args& args, const Kinds&) {
  Vector<D> p = elements<D>(args[0]);
  const Vector<D> q = elements<D>(args[1]);
  if (p.size() != q.size())
    throw_error(ErrorCategory::Value, "linalg::distance needs points with the same number of coordinates.");
  // A difference of coordinates near the ends of the range can leave it:
  // that is an overflow, as in every other step.
  charge_work(p.size());
  for (size_t i = 0; i < p.size(); ++i) p[i] = D::minus(p[i], q[i]);
  return Value::decimal(length(p).normalize());
}

Value angle(const Args& args, const Kinds&) {
  const Vector<D> a = elements<D>(args[0]);
  const Vector<D> b = elements<D>(args[1]);
  const Decimal na = length(a);
  const Decimal nb = length(b);
  const Decimal den = D::times(na, nb);
  // Before the lengths are compared: a zero vector has no angle with any.
  if (den.is_zero()) throw_error(ErrorCategory::Value, "linalg::angle needs non-zero vectors.");
  const Decimal d = linalg::dot<D>(a, b);
  const Decimal c = std::clamp(D::over(d, den), -Decimal::one(), Decimal::one());
  const Decimal s = root(D::minus(Decimal::one(), D::times(c, c)));
  return Value::decimal(math::angle_of(s, c).value_or(Decimal::zero()).normalize());
}

Value project(const Args& args, const Kinds& kinds) {
  // Exact only when a fraction takes part and no decimal does: two int
  // vectors project in decimals.
  const Kind kind = joined(kinds[0], kinds[1]);
  return kind == Kind::Fraction ? project_in<Q>(args, kind) : project_in<D>(args, Kind::Decimal);
}

}  // namespace zelk::stdlib::linalg::bodies
