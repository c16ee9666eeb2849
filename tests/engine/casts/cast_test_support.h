// Small builders shared by the cast tests: values from their text forms, a
// cast through the table, and the error an operation throws.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/casts/cast_table.h"
#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/date_time_format.h"
#include "engine/values/value.h"

namespace zelk::ops::cast_testing {

using values::Decimal;
using values::Duration;
using values::DurationUnit;
using values::ErrorCategory;
using values::ExpressionError;
using values::i128;
using values::Value;

inline constexpr i128 kSecond = 1'000'000'000;
inline constexpr i128 kMinute = 60 * kSecond;
inline constexpr i128 kHour = 60 * kMinute;
inline constexpr i128 kDay = 24 * kHour;

inline Value date(std::string_view text) {
  auto d = values::parse_date(text, "%Y-%m-%d");
  EXPECT_TRUE(d) << text;
  return Value::date(d.value_or(values::Date{}));
}
inline Value time(std::string_view text) {
  auto t = values::parse_time(text, "%H:%M:%S%.f");
  EXPECT_TRUE(t) << text;
  return Value::time(t.value_or(values::Time{}));
}
inline Value datetime(std::string_view text) {
  auto t = values::parse_datetime(text, "%Y-%m-%dT%H:%M:%S%.f");
  EXPECT_TRUE(t) << text;
  return Value::datetime(t.value_or(values::DateTime{}));
}
inline Value dec(std::string_view text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d) << text;
  return Value::decimal(d.value_or(Decimal{}));
}
inline Value duration(int64_t months, i128 nanos, std::optional<DurationUnit> unit = std::nullopt) {
  return Value::duration(Duration{months, nanos, unit});
}
inline Value money(std::string_view amount, values::Unit unit) {
  return Value::quantity(values::Quantity::make(*Decimal::parse(amount), unit));
}

// The cast through its table row; a missing row fails the test.
inline Value cast(const Value& v, std::string_view source, std::string_view target) {
  const CastRule* rule = find_cast(source, target);
  if (rule == nullptr) {
    ADD_FAILURE() << "no cast " << source << " -> " << target;
    return Value();
  }
  return (*rule->converter)(v);
}

// The error a call throws, or none.
template <class F>
std::optional<ExpressionError> error_of(F&& f) {
  try {
    f();
  } catch (const ExpressionError& e) {
    return e;
  }
  return std::nullopt;
}

// Same kind and value, and for durations the same display unit.
inline void expect_same(const Value& actual, const Value& expected) {
  EXPECT_TRUE(actual == expected) << actual.debug_text() << " != " << expected.debug_text();
  if (actual.is(values::Kind::Duration) && expected.is(values::Kind::Duration)) {
    EXPECT_EQ(actual.as_duration().unit, expected.as_duration().unit) << actual.debug_text();
  }
}

}  // namespace zelk::ops::cast_testing
