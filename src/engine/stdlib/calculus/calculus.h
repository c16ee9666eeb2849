// The calculus module: numerical calculus in 64-bit binary floating point on
// a function of the language (derivative, integral, root, minimize,
// maximize) and on sampled data (trapezoid, differences, gradient). Every
// result is rounded to a fixed number of significant digits and returned as
// a decimal, so no floating-point noise reaches the script.
//
// Everything here throws its refusal as an ExpressionError of category
// Value without a position (the evaluator adds the call's).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/function_spec.h"
#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::calculus {

// derivative, integral, root, minimize, maximize, trapezoid, differences,
// gradient; each spec named "calculus::" and the member. The first five
// tell the call check that a closure written as their first argument takes
// one decimal.
Members members();

// A function value of the language seen as a real function of one real
// variable, for one member call: the function's entry and the member's name
// for messages.
struct RealFunction {
  const eval::FunctionSpec& spec;
  std::string_view member;

  // f(x): x handed to the function as a decimal, its result read back by
  // to_f64. "calculus::{} tried x = {}, which is out of range." when x has
  // no decimal; "calculus can't call this function." for a function that
  // takes its arguments unevaluated; the function's own errors unchanged.
  double call(double x) const;
};

// What the numerical methods evaluate: a RealFunction's call in the module,
// any function of doubles in tests and benchmarks.
using Real = std::function<double(double)>;

// A number value as a double: an int the nearest one, a decimal its own;
// "The function gave blank, not a number." for blank, "Expected a number."
// for anything else, "A number is out of range." for a decimal with none.
double to_f64(const values::Value& value);

// The float rounded to `digits` significant digits as a decimal number:
// half away from zero in floating point, converted to a decimal, then
// rounded half to even to the places those digits reach and normalized.
// "The result isn't a finite number." for NaN and infinities, "The result
// is out of range." for a float the decimal type cannot hold.
values::Value answer_to(double x, int digits);

// The shortest digits that read back as the same float, written without an
// exponent (1e-7 is 0.0000001, 2.0 is 2); inf, -inf and NaN as such.
std::string float_text(double x);

// The numerical methods; `member` names the caller in their messages.
// derivative: Ridders' extrapolation of central differences, order 1 or 2.
double derivative(const Real& f, double x, int order);
// integral: adaptive 15-point Gauss-Kronrod over [a, b] (negated when a > b)
// to the relative tolerance, at most kMaxSteps splits.
double integral(const Real& f, double a, double b, double tolerance, std::string_view member);
// root: Brent's method in the bracket [lo, hi], at most kMaxSteps steps.
double root(const Real& f, double lo, double hi, double tolerance, std::string_view member);
// minimize: where on [lo, hi] sign·f is smallest (sign 1 for minimize, -1
// for maximize), by Brent's golden-section and parabolic search, at most
// kMaxSteps rounds; an end of the interval wins when f is smaller there.
double minimize(const Real& f, double lo, double hi, double tolerance, double sign, std::string_view member);

// The step bound of the iterative methods, named in their message
// "calculus::{} did not converge in {} steps.".
inline constexpr int kMaxSteps = 200;

// The tolerance when the call gives none.
inline constexpr double kDefaultTolerance = 1e-12;

// Sampled data. trapezoid: the integral under the polyline; differences:
// v[i+1] - v[i]; gradient: one-sided at the ends, central inside
// ("calculus::gradient needs distinct xs." where two xs of a quotient agree).
double trapezoid(std::span<const double> xs, std::span<const double> ys);
std::vector<double> differences(std::span<const double> values);
std::vector<double> gradient(std::span<const double> xs, std::span<const double> ys);

}  // namespace zelk::stdlib::calculus
