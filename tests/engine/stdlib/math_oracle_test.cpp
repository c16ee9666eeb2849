// The math module's members against the table gen_math_cases.py computes:
// a second implementation of their steps on a model of the decimal type,
// Python's fractions and math for the exact members, and mpmath's values
// for how close every function comes to the truth.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/stdlib/math/math.h"
#include "engine/stdlib/oracle_table.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::math {
namespace {

using values::Decimal;
using values::Type;
using values::Value;

Decimal dec(const std::string& text) {
  const std::optional<Decimal> d = Decimal::parse(text);
  if (!d) throw std::runtime_error("bad decimal " + text);
  return *d;
}

// An int, unless it has a point or lies beyond the 64-bit range.
Value number(const std::string& text) {
  const Decimal d = dec(text);
  const std::optional<int64_t> n = d.to_i64();
  if (text.find('.') != std::string::npos || !n) return Value::decimal(d);
  return Value::integer(*n);
}

// "[1,2.5,3]" is a list (of decimals when any element has a point), "[]"
// the empty list of ints; anything else is one number.
Value argument(const std::string& text) {
  if (text.front() != '[') return number(text);
  const std::string inside = text.substr(1, text.size() - 2);
  const bool decimals = inside.find('.') != std::string::npos;
  std::vector<Value> items;
  for (size_t start = 0; !inside.empty();) {
    const size_t comma = inside.find(',', start);
    const std::string item = inside.substr(start, comma - start);
    items.push_back(decimals ? Value::decimal(dec(item)) : number(item));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return Value::array(values::Array::make(std::move(items), Type::flat(decimals ? "decimal" : "int")));
}

// Decimals with every digit of their scale; quantities by their amount.
std::string show(const Value& v) {
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.is_decimal()) return v.as_decimal().to_string();
  if (v.is(values::Kind::Quantity)) return v.as_quantity().value.to_string();
  if (v.is(values::Kind::Fraction)) return fmt::format("{}/{}", v.as_fraction().numerator, v.as_fraction().denominator);
  if (v.is(values::Kind::Array)) {
    std::vector<std::string> items;
    for (const Value& item : v.as_array().values) items.push_back(show(item));
    return fmt::format("[{}]", fmt::join(items, ", "));
  }
  return "unexpected " + v.debug_text();
}

// What is wrong with the value against the true value; empty when it is
// within the tolerance.
std::string off_truth(const std::optional<Value>& value, const std::string& truth, const std::string& tolerance) {
  if (!value || !value->is_decimal()) return "no decimal to compare with " + truth;
  const Decimal exact = dec(truth);
  const Decimal off = *value->as_decimal().checked_sub(exact);
  const Decimal scale = std::max(exact.abs(), Decimal::one());
  if (off.abs() > *dec(tolerance).checked_mul(scale)) return "more than " + tolerance + " from " + truth;
  return "";
}

TEST(MathOracle, EveryRowMatchesTheSecondImplementationAndTheTruth) {
  std::map<std::string, int> checked;
  oracle::check_member_table("math_cases.tsv", members(), {argument, show, off_truth}, checked);
  // Every member the table covers is present, so a broken generator cannot
  // pass silently.
  for (const char* member :
       {"sin",    "cos",    "tan",    "asin",  "acos",  "atan",  "atan2", "radians",     "degrees",        "sinh",
        "cosh",   "tanh",   "asinh",  "acosh", "atanh", "sqrt",  "cbrt",  "exp",         "ln",             "erf",
        "erfc",   "gamma",  "lgamma", "log2",  "log10", "log",   "gcd",   "lcm",         "isqrt",          "comb",
        "perm",   "floor",  "trunc",  "divide", "round_to", "approximate", "simplify_ratio", "shares", "allocate",
        "prod"})
    EXPECT_GT(checked[member], 0) << member;
}

}  // namespace
}  // namespace zelk::stdlib::math
