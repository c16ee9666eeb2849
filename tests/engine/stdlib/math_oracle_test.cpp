// The math module's members against the table gen_math_cases.py computes:
// a second implementation of their steps on a model of the decimal type,
// Python's fractions and math for the exact members, and mpmath's values
// for how close every function comes to the truth.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/math/math.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::math {
namespace {

using values::Decimal;
using values::ExpressionError;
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

const eval::EagerFn& body(const std::string& name) {
  static const Members list = members();
  for (const ModuleMember& member : list)
    if (member.name == name) return member.spec.implementation.eager_body();
  throw std::runtime_error("no member " + name);
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

TEST(MathOracle, EveryRowMatchesTheSecondImplementationAndTheTruth) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/math_cases.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing oracle table " << path;
  std::map<std::string, int> checked;
  int failures = 0;
  for (std::string line; std::getline(in, line);) {
    // member, arguments..., expected display, true value, tolerance
    const std::vector<std::string> fields = split_tabs(line);
    ASSERT_GE(fields.size(), 5u) << line;
    const std::string& member = fields[0];
    const std::string& expected = fields[fields.size() - 3];
    const std::string& truth = fields[fields.size() - 2];
    const std::string& tolerance = fields[fields.size() - 1];
    std::vector<Value> args;
    for (size_t i = 1; i + 3 < fields.size(); ++i) args.push_back(argument(fields[i]));
    std::string got;
    std::optional<Value> value;
    try {
      value = body(member)(std::move(args));
      got = show(*value);
    } catch (const ExpressionError& e) {
      got = e.headline();
    }
    ++checked[member];
    std::string fault;
    if (expected != "*" && got != expected) fault = "expected " + expected;
    if (fault.empty() && truth != "-") {
      if (!value || !value->is_decimal()) {
        fault = "no decimal to compare with " + truth;
      } else {
        const Decimal exact = dec(truth);
        const Decimal off = *value->as_decimal().checked_sub(exact);
        const Decimal scale = std::max(exact.abs(), Decimal::one());
        if (off.abs() > *dec(tolerance).checked_mul(scale)) fault = "more than " + tolerance + " from " + truth;
      }
    }
    if (!fault.empty() && ++failures <= 40) ADD_FAILURE() << line << "\n  got " << got << ", " << fault;
  }
  EXPECT_EQ(failures, 0);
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
