// The math module's native member table: the decimal functions (through
// decimal_fn), the integer functions (through int_fn), floor and trunc,
// then the ratio, division, rounding, allocation and product members, in
// that order after the module's functions written in the language.
#include <fmt/format.h>

#include <algorithm>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/math/elementary.h"
#include "engine/stdlib/math/math.h"
#include "engine/stdlib/math/members.h"
#include "engine/stdlib/math/numbers.h"

namespace zelk::stdlib::math {

using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

namespace {

// A decimal function of one or two arguments; a one-argument body ignores
// the second, which reads as 0.
using DecimalBody = Decimal (*)(const Decimal& a, const Decimal& b);
using IntBody = int64_t (*)(int64_t a, int64_t b);

// Takes int and decimal arguments mixed, yet the declared result is decimal either way. An empty
// optional means that at least one argument is not a number, so the member does not take the call.
std::optional<Type> all_numbers(const ArgTypes& args) {
  if (!std::all_of(args.begin(), args.end(), [](const Type& t) { return is_number(t); })) return std::nullopt;
  return Type::flat("decimal");
}

// Stricter than all_numbers: one decimal among the arguments is enough to refuse them, because the
// integer bodies compute on int64_t.
std::optional<Type> all_ints(const ArgTypes& args) {
  if (!std::all_of(args.begin(), args.end(), [](const Type& t) { return is_int(t); })) return std::nullopt;
  return Type::flat("int");
}

// Wraps a plain function pointer as a member that takes exactly `count` arguments. The count also
// picks the parameter text, so a row with a count other than 1 is described as (a, b).
ModuleMember decimal_fn(std::string_view name, size_t count, DecimalBody body) {
  return checked_member("math", name, SpecName::Bare, count, count, count == 1 ? "(x: number)" : "(a: number, b: number)",
                        all_numbers, [body](std::vector<Value>& args) {
                          const Decimal a = args.empty() ? Decimal::zero() : decimal_of(args[0]);
                          const Decimal b = args.size() < 2 ? Decimal::zero() : decimal_of(args[1]);
                          // The result is normalized here, once for every row, so the bodies in
                          // the table need not do it themselves.
                          return Value::decimal(body(a, b).normalize());
                        });
}

// The integer twin of decimal_fn. Overflow and range errors come from the body itself: gcd(-2^63,
// 0), for instance, throws because 2^63 has no int64_t form.
ModuleMember int_fn(std::string_view name, size_t count, IntBody body) {
  return checked_member("math", name, SpecName::Bare, count, count, "whole numbers (int)", all_ints,
                        [body](std::vector<Value>& args) {
                          const int64_t a = args.empty() ? 0 : int_of(args[0]);
                          const int64_t b = args.size() < 2 ? 0 : int_of(args[1]);
                          return Value::integer(body(a, b));
                        });
}

// floor and trunc share one check and one body, told apart by the name.
ModuleMember whole_part_fn(std::string_view name) {
  return checked_member("math", name, SpecName::Bare, 1, 1, "(x: number)",
                        [](const ArgTypes& args) -> std::optional<Type> {
                          // Only the test of all_numbers is wanted here; its decimal result type
                          // is dropped, since floor and trunc give an int.
                          if (!all_numbers(args)) return std::nullopt;
                          return Type::flat("int");
                        },
                        [name = std::string(name)](std::vector<Value>& args) {
                          // The closure keeps its own std::string, so the stored body does not
                          // depend on the storage behind the `name` view.
                          return Value::integer(whole_part(decimal_of(args.at(0)), name));
                        });
}

// log takes its base as a second argument; a call without one is pointed
// to the two ways of writing it instead of getting a count error.
void require_a_base(ModuleMember& log) {
  // With the minimum left at 2, a one-argument call would fail the count check before the type
  // check below could give its advice. The maximum stays at 2.
  log.spec.min_args = 1;
  // The capture copies the pointer to the check built by decimal_fn before the assignment replaces
  // it, so the new check can hand two-argument calls on to the old one.
  log.spec.result_type = std::make_shared<const eval::ResultTypeFn>(
      [check = log.spec.result_type](const std::vector<Type>& args, const syntax::Call& call) {
        if (args.size() == 1)
          throw ExpressionError::with_category(
              "math::log needs its base: write math::log(x, 10), or math::ln(x) for base e.", ErrorCategory::Type,
              call.position);
        return (*check)(args, call);
      });
}

struct DecimalRow {
  std::string_view name;
  size_t count;
  DecimalBody body;
};

using D = const Decimal&;

// Each captureless lambda converts to a DecimalBody pointer, which lets the table be constexpr.
// Argument order matters in the two-argument rows: atan2 takes y first, log takes its base second.
// ln passes its own name because its error messages quote it.
constexpr DecimalRow kDecimalRows[] = {
    {"sin", 1, [](D x, D) { return sin(x); }},
    {"cos", 1, [](D x, D) { return cos(x); }},
    {"tan", 1, [](D x, D) { return tan(x); }},
    {"asin", 1, [](D x, D) { return asin(x); }},
    {"acos", 1, [](D x, D) { return acos(x); }},
    {"atan", 1, [](D x, D) { return refined_atan(x); }},
    {"atan2", 2, [](D y, D x) { return atan2(y, x); }},
    {"radians", 1, [](D x, D) { return radians(x); }},
    {"degrees", 1, [](D x, D) { return degrees(x); }},
    {"sinh", 1, [](D x, D) { return sinh(x); }},
    {"cosh", 1, [](D x, D) { return cosh(x); }},
    {"tanh", 1, [](D x, D) { return tanh(x); }},
    {"asinh", 1, [](D x, D) { return asinh(x); }},
    {"acosh", 1, [](D x, D) { return acosh(x); }},
    {"atanh", 1, [](D x, D) { return atanh(x); }},
    {"sqrt", 1, [](D x, D) { return sqrt(x); }},
    {"cbrt", 1, [](D x, D) { return cbrt(x); }},
    {"exp", 1, [](D x, D) { return exp(x); }},
    {"ln", 1, [](D x, D) { return ln(x, "ln"); }},
    {"erf", 1, [](D x, D) { return erf(x); }},
    {"erfc", 1, [](D x, D) { return erfc(x); }},
    {"gamma", 1, [](D x, D) { return gamma(x); }},
    {"lgamma", 1, [](D x, D) { return lgamma(x); }},
    {"log2", 1, [](D x, D) { return log(x, Decimal::from_i64(2)); }},
    {"log10", 1, [](D x, D) { return log(x, Decimal::from_i64(10)); }},
    {"log", 2, [](D x, D base) { return log(x, base); }},
};

struct IntRow {
  std::string_view name;
  size_t count;
  IntBody body;
};

// gcd and lcm already have the IntBody signature and need no wrapper. comb and perm share one body
// and differ only in the flag: for (5, 2) they give 10 and 20.
constexpr IntRow kIntRows[] = {
    {"gcd", 2, gcd},
    {"lcm", 2, lcm},
    {"isqrt", 1, [](int64_t n, int64_t) { return isqrt(n); }},
    {"comb", 2, [](int64_t n, int64_t k) { return combinations(n, k, true); }},
    {"perm", 2, [](int64_t n, int64_t k) { return combinations(n, k, false); }},
};

}  // namespace

// The push order is the declaration order promised in math.h, so a new member belongs in its
// group. The two tables and whole_part_fn give 26 + 5 + 2 = 33 members, and the builders below add
// 9 to make 42.
Members members() {
  Members list;
  for (const DecimalRow& row : kDecimalRows) list.push_back(decimal_fn(row.name, row.count, row.body));
  for (const IntRow& row : kIntRows) list.push_back(int_fn(row.name, row.count, row.body));
  list.push_back(whole_part_fn("floor"));
  list.push_back(whole_part_fn("trunc"));
  // Runs after the rows are built, since require_a_base wraps a check that must already exist. The
  // name is compared whole, so log2 and log10 keep their one-argument form.
  for (ModuleMember& member : list)
    if (member.name == "log") require_a_base(member);
  list.push_back(divide_member());
  list.push_back(round_to_member());
  list.push_back(approximate_member());
  // The returned list is a temporary that lives until the loop ends, so its members can be moved
  // out instead of copied.
  for (ModuleMember& member : ratio_members()) list.push_back(std::move(member));
  list.push_back(allocate_member());
  list.push_back(prod_member());
  return list;
}

}  // namespace zelk::stdlib::math
