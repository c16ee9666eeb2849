// divide (a quotient with a fallback for a zero divisor), round_to
// (rounding to a multiple, in the kind of its arguments) and prod (the
// product of a list, in 64-bit integers while every element is one).
#include "engine/error/error.h"
#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/members.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::math {

using values::Decimal;
using values::ExpressionError;
using values::Type;
using values::Value;

bool is_number_list(const Type& type) {
  const std::optional<Type> element = element_of(type);
  return element && is_number(*element);
}

bool is_quantity_type(const Type& type) {
  const std::string& name = type.name();
  return name == "currency" || name == "tonnage" || name == "percent";
}

namespace {

std::optional<Type> divide_check(const ArgTypes& args) {
  for (const Type& t : args)
    if (!is_number(t)) return std::nullopt;
  return Type::flat("decimal");
}

Value divide_body(std::vector<Value>& args) {
  const Decimal b = decimal_of(args[1]);
  const Decimal q = b.is_zero() ? decimal_of(args[2]) : steps::div(decimal_of(args[0]), b);
  return Value::decimal(q.normalize());
}

std::optional<Type> round_to_check(const ArgTypes& args) {
  const Type& x = args[0];
  const Type& multiple = args[1];
  if (is_number(x) && is_number(multiple))
    return Type::flat(x.name() == "decimal" || multiple.name() == "decimal" ? "decimal" : "int");
  if (is_quantity_type(x) && multiple == x) return x;
  return std::nullopt;
}

Value round_to_body(std::vector<Value>& args) {
  const Decimal x = decimal_of(args[0]);
  const Decimal multiple = decimal_of(args[1]);
  if (multiple.is_zero()) return args[0];
  // Ties away from zero on both sides: -7.5 to a multiple of 5 is -10.
  const Decimal times = steps::got(steps::div(x, multiple).round_dp(0, values::Rounding::HalfAwayFromZero));
  const Decimal r = steps::mul(times, multiple);
  // A quantity keeps the multiple's places: neither normalized nor rounded
  // again to its unit.
  if (args[0].is(values::Kind::Quantity)) return Value::quantity({r, args[0].as_quantity().unit});
  if (args[0].is_int() && args[1].is_int()) {
    const std::optional<int64_t> n = r.to_i64();
    if (!n) throw ExpressionError::overflow();
    return Value::integer(*n);
  }
  return Value::decimal(r.normalize());
}

std::optional<Type> prod_check(const ArgTypes& args) {
  const std::optional<Type> element = element_of(args[0]);
  if (!element || !is_number(*element)) return std::nullopt;
  return element;
}

// The integer product unless an element is a decimal or a quantity; a
// blank cell of an int column counts as 0 and keeps the int the check
// promised.
Value prod_body(std::vector<Value>& args) {
  const std::vector<Value>& list = elements_of(args[0]);
  const bool exact_integers = std::none_of(list.begin(), list.end(), [](const Value& v) {
    return v.is_decimal() || v.is(values::Kind::Quantity);
  });
  if (exact_integers) {
    int64_t product = 1;
    for (const Value& v : list)
      if (__builtin_mul_overflow(product, v.is_int() ? v.as_int() : 0, &product)) throw ExpressionError::overflow();
    return Value::integer(product);
  }
  Decimal product = Decimal::one();
  for (const Value& v : list) product = steps::mul(product, decimal_of(v));
  return Value::decimal(product.normalize());
}

}  // namespace

ModuleMember divide_member() {
  return checked_member("math", "divide", SpecName::Bare, 3, 3, "(a: number, b: number, alternate: number)",
                        divide_check, divide_body);
}

ModuleMember round_to_member() {
  return checked_member("math", "round_to", SpecName::Bare, 2, 2, "(x, multiple) of the same number or quantity type",
                        round_to_check, round_to_body);
}

ModuleMember prod_member() {
  return checked_member("math", "prod", SpecName::Bare, 1, 1, "an array or column of numbers", prod_check, prod_body);
}

}  // namespace zelk::stdlib::math
