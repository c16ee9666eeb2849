// Value builders and outcome texts shared by the operator tests: an outcome
// is the result's debug text, or "Category: message" for an error
// ("None: ..." when the error has no category).
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/operators/resolve.h"
#include "engine/values/checked.h"
#include "engine/values/value.h"

namespace zelk::ops::testing {

using values::Decimal;
using values::Value;

inline Value I(int64_t v) { return Value::integer(v); }
inline Decimal dec(std::string_view text) { return *Decimal::parse(text); }
inline Value D(std::string_view text) { return Value::decimal(dec(text)); }
inline Value inf() { return Value::decimal(values::infinity()); }
inline Value neg_inf() { return Value::decimal(-values::infinity()); }
inline Value F(int64_t n, int64_t d) { return Value::fraction(values::Fraction::make(n, d)); }
inline Value T(std::string_view s) { return Value::text(s); }
inline Value B(bool b) { return Value::boolean(b); }
inline Value blank() { return Value::blank(); }
inline Value C(std::string_view re, std::string_view im) { return Value::complex(values::Complex{dec(re), dec(im)}); }
inline Value money(std::string_view amount, std::string_view code) {
  return Value::quantity(values::Quantity{dec(amount), values::Unit::money(values::CurrencyCode::of(code))});
}
inline Value usd(std::string_view amount) { return money(amount, "USD"); }
inline Value tons(std::string_view amount) {
  return Value::quantity(values::Quantity{dec(amount), values::Unit::tonnage()});
}
// A percentage from its fraction of one: pct("0.05") is 5%.
inline Value pct(std::string_view fraction) {
  return Value::quantity(values::Quantity{dec(fraction), values::Unit::percent()});
}
inline Value nanos(int64_t n) { return Value::duration(values::Duration{0, n, std::nullopt}); }

inline Value array_of(std::vector<Value> values, std::string_view element) {
  return Value::array(values::Array{std::move(values), values::Type::flat(element)});
}
inline Value column_of(std::string name, std::vector<Value> values, std::string_view element) {
  return Value::column(values::Column{std::move(name), std::move(values), values::Type::flat(element)});
}
inline Value matrix_of(std::vector<std::vector<Value>> rows, std::string_view element) {
  return Value::matrix(values::Matrix{values::Type::flat(element), std::move(rows)});
}
inline std::vector<Value> ints(std::initializer_list<int64_t> list) {
  std::vector<Value> out;
  for (int64_t v : list) out.push_back(I(v));
  return out;
}

inline std::string outcome(const std::function<Value()>& run) {
  try {
    return run().debug_text();
  } catch (const values::ExpressionError& e) {
    return fmt::format("{}: {}", e.category ? values::category_name(*e.category) : "None", e.message);
  }
}

// The outcome of an operator applied the way the evaluator applies it: the
// kernel resolved for the types of the two values.
inline std::string apply(std::string_view op, const Value& a, const Value& b) {
  auto r = resolve_binary(op, values::type_of(a), values::type_of(b));
  if (!r) return "no rule";
  return outcome([&] { return r->kernel(a, b); });
}

inline std::string apply(std::string_view op, const Value& a) {
  auto r = resolve_unary(op, values::type_of(a));
  if (!r) return "no rule";
  return outcome([&] { return r->kernel(a); });
}

// One row of a binary-operator table: `left op right` gives `expected`
// (an outcome text as above).
struct BinaryCase {
  const char* op;
  Value left;
  Value right;
  std::string expected;
};

inline void expect_binary_cases(std::span<const BinaryCase> cases) {
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(apply(c.op, c.left, c.right), c.expected) << c.left.debug_text() << " " << c.op << " " << c.right.debug_text();
  }
}

// Debug texts of common results.
inline std::string int_text(std::string_view digits) { return fmt::format("Number(Int({}))", digits); }
inline std::string dec_text(std::string_view digits) { return fmt::format("Number(Decimal({}))", digits); }
inline std::string frac_text(int64_t n, int64_t d) {
  return fmt::format("Fraction(Fraction {{ numerator: {}, denominator: {} }})", n, d);
}

}  // namespace zelk::ops::testing
