// Number and fraction kernels: overflow-checked 64-bit integer arithmetic,
// decimal arithmetic with the infinity convention, exact fractions.
#include "engine/operators/number_kernels.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/checked_inline.h"

namespace zelk::ops {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Fraction;

namespace {

// Decides between the exact 64-bit path and the decimal one. A single decimal operand is enough to
// send both through widen_number.
bool both_int(const Value& a, const Value& b) { return a.is_int() && b.is_int(); }


// Tests the remainder by 2 against zero, not against 1, so that -3 counts as odd whatever sign its
// remainder has. If no remainder can be computed, the number counts as not odd.
bool is_odd_integer(const Decimal& d) {
  if (!d.is_integer()) return false;
  const std::optional<Decimal> r = d.checked_rem(Decimal::from_i64(2));
  return r && !r->is_zero();
}

// An operand of an exact fraction operation: a fraction, or an int n as n/1.
Fraction fraction_operand(const Value& v) {
  // A fraction is taken as it stands and an int 3 becomes 3/1. Decimals are refused, because this
  // path stays exact.
  if (v.is(values::Kind::Fraction)) return v.as_fraction();
  if (v.is_int()) return Fraction{v.as_int(), 1};
  throw ExpressionError("Expected fractions.");
}

using FractionFn = Fraction (*)(const Fraction&, const Fraction&);
using NumberFn = Value (*)(const Value&, const Value&);

// The operation an operator text selects: one-character "*", "-" and "+",
// division for anything else.
template <class Fn>
Fn by_operator(std::string_view op, Fn add, Fn subtract, Fn multiply, Fn divide) {
  // The four functions share one type, so the compiler cannot notice two of them passed in the
  // wrong order: add, subtract, multiply, divide.
  if (op == "*") return multiply;
  if (op == "-") return subtract;
  if (op == "+") return add;
  return divide;
}

// Only fractions are converted. Ints and decimals pass through unchanged, and the number kernel
// that follows widens them where needed.
Value widened_operand(const Value& v) {
  return v.is(values::Kind::Fraction) ? Value::decimal(v.as_fraction().to_decimal()) : v;
}

}  // namespace

// C++ division truncates toward zero, so the quotient is lowered by one when the division is
// inexact and the signs differ: -7 by 2 truncates to -3 and becomes -4, while -8 by 2 stays -4.
int64_t int_floordiv(int64_t a, int64_t b) {
  if (b == 0) throw ExpressionError::division_by_zero();
  // INT64_MIN / -1 does not fit in 64 bits and would be undefined behaviour, so this divisor never
  // reaches the division below. Every other dividend is simply negated.
  if (b == -1) {
    if (a == INT64_MIN) throw ExpressionError::overflow();
    return -a;
  }
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t int_modulo(int64_t a, int64_t b) {
  if (b == 0) throw ExpressionError::division_by_zero();
  // Also keeps INT64_MIN % -1, which traps in hardware, away from the CPU.
  if (b == -1) return 0;
  return a % b;
}

// The common entry to decimal arithmetic: ints convert, decimals pass, and all else, fractions
// included, is an error. Fractions must go through widened_operand first.
Decimal widen_number(const Value& v) {
  if (v.is_int()) return Decimal::from_i64(v.as_int());
  if (v.is_decimal()) return v.as_decimal();
  throw ExpressionError("Expected number");
}

// Two ints stay int and any other pair gives decimal. This does not describe numeric_divide, which
// returns a decimal even for two ints.
std::string_view numeric_result(std::string_view left, std::string_view right) {
  return left == "int" && right == "int" ? "int" : "decimal";
}

// Two ints give an int or an overflow error; a sum too large for 64 bits does not fall back to
// decimal, so the result type depends on the operand types and not on their values.
Value numeric_add(const Value& a, const Value& b) {
  if (both_int(a, b)) {
    int64_t r;
    if (__builtin_add_overflow(a.as_int(), b.as_int(), &r)) throw ExpressionError::overflow();
    return Value::integer(r);
  }
  return Value::decimal(values::checked::add_inline(widen_number(a), widen_number(b)));
}

Value numeric_subtract(const Value& a, const Value& b) {
  if (both_int(a, b)) {
    int64_t r;
    if (__builtin_sub_overflow(a.as_int(), b.as_int(), &r)) throw ExpressionError::overflow();
    return Value::integer(r);
  }
  // The decimal difference is computed as left plus the negated right, sharing the addition
  // routine and its checks.
  const Decimal left = widen_number(a);
  return Value::decimal(values::checked::add_inline(left, -widen_number(b)));
}

Value numeric_multiply(const Value& a, const Value& b) {
  if (both_int(a, b)) {
    int64_t r;
    if (__builtin_mul_overflow(a.as_int(), b.as_int(), &r)) throw ExpressionError::overflow();
    return Value::integer(r);
  }
  return Value::decimal(values::checked::mul_inline(widen_number(a), widen_number(b)));
}

// There is no int path: 6 / 2 is the decimal 3, and 7 / 2 is 3.5.
Value numeric_divide(const Value& a, const Value& b) {
  const Decimal left = widen_number(a);
  return Value::decimal(values::checked::div(left, widen_number(b)));
}

Value numeric_floordiv(const Value& a, const Value& b) {
  // Two ints divide exactly in 64 bits: the same floor the decimal quotient
  // gives, without its rounding.
  if (both_int(a, b)) return Value::integer(int_floordiv(a.as_int(), b.as_int()));
  const Decimal left = widen_number(a);
  // The floor is taken after the decimal division and the result remains a decimal, unlike the int
  // path above.
  return Value::decimal(values::checked::div(left, widen_number(b)).floor());
}

Value numeric_modulo(const Value& a, const Value& b) {
  if (both_int(a, b)) return Value::integer(int_modulo(a.as_int(), b.as_int()));
  const Decimal left = widen_number(a);
  return Value::decimal(values::checked::rem(left, widen_number(b)));
}

Value numeric_power(const Value& a, const Value& b) {
  const Decimal base = widen_number(a);
  const Decimal exponent = widen_number(b);
  // The limit applies to the magnitude, so large negative exponents are refused too, and it comes
  // first, so it holds for an infinite base as well.
  if (exponent.abs() > Decimal::from_i64(kMaxExponent)) throw ExpressionError("The exponent is too large.");
  // Infinite bases are settled here and never reach powd. Exponent 0 gives 1 and a negative
  // exponent gives 0; for positive ones, minus infinity cubed stays negative, while its square is
  // positive.
  if (values::is_infinite(base)) {
    if (exponent.is_zero()) return Value::decimal(Decimal::one());
    if (exponent.is_negative()) return Value::decimal(Decimal::zero());
    const bool negative = base.is_negative() && is_odd_integer(exponent);
    return Value::decimal(negative ? -values::infinity() : values::infinity());
  }
  // A negative base has no real power for a non-integral exponent.
  if (base.is_negative() && !exponent.is_integer()) {
    throw ExpressionError::with_category(
        fmt::format("{} ** {} is undefined.", values::format_result(a), values::format_result(b)),
        ErrorCategory::Value);
  }
  const std::optional<Decimal> r = base.powd(exponent);
  // The base is finite at this point, so an infinite result means that the power outgrew the
  // decimal range. It is reported as overflow, as is a power that powd could not compute.
  if (!r || values::is_infinite(*r)) throw ExpressionError::overflow();
  return Value::decimal(*r);
}

// The operator text is resolved to a function once, while the kernel is built. The closure keeps
// the function pointer and not the text, so the text need not outlive this call.
BinaryKernel fraction_op(std::string_view op) {
  const FractionFn fn = by_operator<FractionFn>(op, &Fraction::add, &Fraction::sub, &Fraction::mul, &Fraction::div);
  return BinaryKernel::of([fn](const Value& a, const Value& b) {
    const Fraction left = fraction_operand(a);
    return Value::fraction(fn(left, fraction_operand(b)));
  });
}

// Trades exactness for decimals: 1/2 enters as 0.5 and the number kernels do the rest. Division is
// numeric_divide, so its result is a decimal.
BinaryKernel widened_fraction_op(std::string_view op) {
  const NumberFn fn = by_operator<NumberFn>(op, &numeric_add, &numeric_subtract, &numeric_multiply, &numeric_divide);
  return BinaryKernel::of([fn](const Value& a, const Value& b) { return fn(widened_operand(a), widened_operand(b)); });
}

// The base must already be a fraction; an int is not promoted to n/1 here as it is in fraction_op.
// The int exponent keeps the result an exact fraction: 2/3 squared is 4/9.
Value fraction_power(const Value& a, const Value& b) {
  if (!a.is(values::Kind::Fraction) || !b.is_int()) throw ExpressionError("Expected a fraction and an int.");
  return Value::fraction(Fraction::powi(a.as_fraction(), b.as_int()));
}

}  // namespace zelk::ops
