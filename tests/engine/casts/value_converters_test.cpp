// Converters between values that are not text: calendar parts, numbers,
// characters, quantities and durations, with their refusals.
#include "engine/casts/value_converters.h"

#include <gtest/gtest.h>

#include <limits>

#include "cast_test_support.h"

namespace zelk::ops::cast_testing {
namespace {

using values::Unit;

// Drives cast() through tables of rows, each giving a value, a source type name, a target type
// name and what must come back. Rows that convert go through one loop that compares values, and
// rows that must be refused go through another that compares the error's message and category.
// Checks that need more than one comparison, such as a missing unit or the exact digits of a
// decimal, stand on their own beside the tables. The tests share no state, so each can run alone
// and in any order.
struct ConvertCase {
  const char* name;
  Value operand;
  // Passed to cast() as written and not derived from the operand, so a row can name a source type
  // its operand does not have. ValueConverterTest depends on that.
  const char* source;
  const char* target;
  Value expected;
};

// An error thrown by cast() is not caught here: it leaves the loop and the test, so the rows after
// it don't run.
void run_cases(std::initializer_list<ConvertCase> cases) {
  for (const ConvertCase& c : cases) {
    // Failures in any row are reported from the same source line, so the trace is what tells which
    // row failed.
    SCOPED_TRACE(c.name);
    expect_same(cast(c.operand, c.source, c.target), c.expected);
  }
}

struct RefusalCase {
  const char* name;
  Value operand;
  const char* source;
  const char* target;
  // Compared whole, not as a part of the text. It is a std::string because some rows build it from
  // kOverflowMessage.
  std::string message;
  // std::nullopt is a demand too: the error must then carry no category. It does not mean that the
  // category goes unchecked.
  std::optional<ErrorCategory> category;
};

// Must return void, because ASSERT_TRUE leaves the function with a plain return.
void run_refusals(std::initializer_list<RefusalCase> cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = error_of([&] { cast(c.operand, c.source, c.target); });
    // Guards the two dereferences below. When no error came, it ends this function only: the
    // remaining rows are skipped, but the calling test carries on after the call.
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->message, c.message);
    EXPECT_EQ(e->category, c.category);
  }
}

TEST(CalendarPartCastTest, DatesDateTimesAndTimes) {
  // The last millisecond of a day shows any rounding up: the second must stay 59, the hour 23 and
  // the date 1 March.
  const Value late = datetime("2024-03-01T23:59:59.999");
  // Weekdays count from Monday as 0. A week belongs to the year that holds its Thursday: Monday
  // 2024-12-30 falls in week 1 because its Thursday is 2 January 2025, while Friday 2021-01-01
  // still belongs to week 53 of 2020. In the last row 12:30:15.5 is 43,200 + 1,800 + 15 = 45,015
  // seconds and a half.
  run_cases({
      {"year", date("2024-02-29"), "date", "year", Value::integer(2024)},
      {"month", date("2024-02-29"), "date", "month", Value::integer(2)},
      {"day", date("2024-02-29"), "date", "day", Value::integer(29)},
      {"month name", date("2024-02-29"), "date", "monthname", Value::text("February")},
      {"day name", date("2024-02-29"), "date", "dayname", Value::text("Thursday")},
      {"Monday", date("2024-01-01"), "date", "weekday", Value::integer(0)},
      {"Sunday", date("2024-01-07"), "date", "weekday", Value::integer(6)},
      {"31 Dec in week 1", date("2024-12-30"), "date", "week", Value::integer(1)},
      {"1 Jan in week 53", date("2021-01-01"), "date", "week", Value::integer(53)},
      {"midnight", date("2024-02-29"), "date", "datetime", datetime("2024-02-29T00:00:00")},
      {"date identity", date("2024-02-29"), "date", "date", date("2024-02-29")},
      {"datetime year", late, "datetime", "year", Value::integer(2024)},
      {"datetime hour", late, "datetime", "hour", Value::integer(23)},
      {"datetime minute", late, "datetime", "minute", Value::integer(59)},
      {"datetime second", late, "datetime", "second", Value::integer(59)},
      {"datetime date", late, "datetime", "date", date("2024-03-01")},
      {"datetime time keeps the fraction", late, "datetime", "time", time("23:59:59.999")},
      {"time hour", time("07:05:09.5"), "time", "hour", Value::integer(7)},
      {"time minute", time("07:05:09.5"), "time", "minute", Value::integer(5)},
      {"time second", time("07:05:09.5"), "time", "second", Value::integer(9)},
      {"time since midnight", time("12:30:15.5"), "time", "duration", duration(0, 45'015 * kSecond + kSecond / 2)},
  });
  // A leap second counts as the minute's last ordinary second.
  const Value leap = Value::time(*values::Time::from_seconds_nanos(86'399, 1'500'000'000));
  expect_same(cast(leap, "time", "second"), Value::integer(59));
  // The duration does count the leap second in full: 86,399 seconds plus 1.5 seconds of
  // nanoseconds is 86,400.5 seconds, longer than an ordinary day.
  expect_same(cast(leap, "time", "duration"), duration(0, 86'400 * kSecond + kSecond / 2));
}

// The missing unit matters later: a duration without one is refused when it is converted to int or
// decimal, as DurationCastTest's refusals show.
TEST(CalendarPartCastTest, TimeAsDurationHasNoUnitAndKeepsNone) {
  const Value since_midnight = cast(time("12:30:15.5"), "time", "duration");
  EXPECT_FALSE(since_midnight.as_duration().unit);
  EXPECT_FALSE(cast(since_midnight, "duration", "duration").as_duration().unit);
}

TEST(NumberCastTest, Conversions) {
  // Conversion to int cuts toward zero and does not take the floor: -9.99 gives -9 and -7/2 gives
  // -3, not -4. The smallest int row needs the cut to come before the range check, since
  // -9223372036854775808.7 lies below the range but its whole part is exactly the lowest int.
  run_cases({
      {"int to decimal", Value::integer(-42), "int", "decimal", dec("-42")},
      {"int to fraction", Value::integer(-42), "int", "fraction", Value::fraction({-42, 1})},
      {"decimal to fraction", dec("-0.75"), "decimal", "fraction", Value::fraction({-3, 4})},
      {"2.9 truncates", dec("2.9"), "decimal", "int", Value::integer(2)},
      {"-9.99 truncates", dec("-9.99"), "decimal", "int", Value::integer(-9)},
      {"smallest int", dec("-9223372036854775808.7"), "decimal", "int",
       Value::integer(std::numeric_limits<int64_t>::min())},
      {"7/2 to int", Value::fraction({7, 2}), "fraction", "int", Value::integer(3)},
      {"-7/2 to int", Value::fraction({-7, 2}), "fraction", "int", Value::integer(-3)},
      {"fraction to decimal", Value::fraction({-7, 2}), "fraction", "decimal", dec("-3.5")},
      {"char to int", Value::character({0x1F600}), "char", "int", Value::integer(0x1F600)},
  });
}

TEST(NumberCastTest, DecimalToIntRefusals) {
  // 10^20 is a finite decimal, but the largest int is about 9.22 * 10^18.
  const Value big = dec("100000000000000000000");
  auto e = error_of([&] { cast(big, "decimal", "int"); });
  ASSERT_TRUE(e);
  // The expected number comes from the decimal's own text cast, so the message has to spell it
  // just as that cast does.
  EXPECT_EQ(e->message, std::string(cast(big, "decimal", "text").as_text()) + " is outside the int range.");
  EXPECT_EQ(e->category, ErrorCategory::Cast);
  // Decimal::max() and its negation stand for the infinities, and both are reported as ∞ without a
  // sign. The tiny decimal has an exact fraction in theory, but its denominator is too large a
  // power of ten, so the category is Overflow and not Cast.
  run_refusals({
      {"infinity", Value::decimal(Decimal::max()), "decimal", "int", "∞ has no int value.", ErrorCategory::Cast},
      {"minus infinity", Value::decimal(Decimal::max().negated()), "decimal", "int", "∞ has no int value.",
       ErrorCategory::Cast},
      {"fraction of a long decimal", dec("0.0000000000000000000000000001"), "decimal", "fraction",
       std::string(values::kOverflowMessage), ErrorCategory::Overflow},
  });
}

// The whole integer must be a Unicode scalar value: no bits are dropped.
TEST(NumberCastTest, IntToChar) {
  // These are the edges of the valid ranges: 0 is a character like any other, 0x10FFFF is the last
  // codepoint, and 0xE000 is the first one after the surrogates 0xD800 to 0xDFFF.
  run_cases({
      {"A", Value::integer(65), "int", "char", Value::character({'A'})},
      {"NUL", Value::integer(0), "int", "char", Value::character({0})},
      {"largest", Value::integer(0x10FFFF), "int", "char", Value::character({0x10FFFF})},
      {"after the surrogates", Value::integer(0xE000), "int", "char", Value::character({0xE000})},
  });
  // The last two large values catch narrowing before the check: the low 32 bits of 2^32 + 65 are
  // 65, which would pass as "A", and those of the smallest int are 0, which would pass as NUL.
  run_refusals({
      {"past the last", Value::integer(0x110000), "int", "char", "1114112 is not a valid Unicode codepoint.",
       std::nullopt},
      {"first surrogate", Value::integer(0xD800), "int", "char", "55296 is not a valid Unicode codepoint.",
       std::nullopt},
      {"last surrogate", Value::integer(0xDFFF), "int", "char", "57343 is not a valid Unicode codepoint.",
       std::nullopt},
      {"minus one", Value::integer(-1), "int", "char", "-1 is not a valid Unicode codepoint.", std::nullopt},
      {"2^32 + 65", Value::integer((int64_t{1} << 32) + 65), "int", "char",
       "4294967361 is not a valid Unicode codepoint.", std::nullopt},
      {"smallest int", Value::integer(std::numeric_limits<int64_t>::min()), "int", "char",
       "-9223372036854775808 is not a valid Unicode codepoint.", std::nullopt},
  });
}

TEST(QuantityCastTest, RoundingAndAmounts) {
  // Currency keeps two decimal places and tonnage three, with halves going away from zero: 1.005
  // gives 1.01 and -1.005 gives -1.01, where rounding to even would give 1.00. A percent is stored
  // as its ratio, rounded to six places: 12.3456789 / 100 = 0.123456789 becomes 0.123457. Going
  // back to decimal gives that ratio, so 50% is 0.5 and not 50.
  run_cases({
      {"1.005 currency", dec("1.005"), "decimal", "currency", money("1.01", Unit::currency())},
      {"-1.005 currency", dec("-1.005"), "decimal", "currency", money("-1.01", Unit::currency())},
      {"2.0005 tonnage", dec("2.0005"), "decimal", "tonnage", money("2.001", Unit::tonnage())},
      {"int currency", Value::integer(7), "int", "currency", money("7", Unit::currency())},
      {"int tonnage", Value::integer(-3), "int", "tonnage", money("-3", Unit::tonnage())},
      {"12.3456789 percent", dec("12.3456789"), "decimal", "percent", money("0.123457", Unit::percent())},
      {"int percent", Value::integer(5), "int", "percent", money("0.05", Unit::percent())},
      {"amount", money("12.5", Unit::currency()), "currency", "decimal", dec("12.5")},
      {"tonnes", money("2.5", Unit::tonnage()), "tonnage", "decimal", dec("2.5")},
      {"50% is a half", money("0.5", Unit::percent()), "percent", "decimal", dec("0.5")},
  });
  // A named currency finds the currency rows and keeps its digits.
  const Value aed = money("250.00", Unit::money(values::CurrencyCode::of("AED")));
  EXPECT_EQ(values::type_of(aed).to_string(), "currency");
  // Compared as text so that the trailing zeros count: 250 would be the same number but not the
  // same digits.
  EXPECT_EQ(cast(aed, "currency", "decimal").as_decimal().to_string(), "250.00");
  run_refusals({
      {"infinite currency", Value::decimal(Decimal::max()), "decimal", "currency", "currency can't be infinite.",
       std::nullopt},
      {"infinite tonnage", Value::decimal(Decimal::max()), "decimal", "tonnage", "tonnage can't be infinite.",
       std::nullopt},
  });
}

TEST(DurationCastTest, ReUnit) {
  // A new unit only relabels the duration. Its months and its nanoseconds stay as they were, so 18
  // months in years still holds 18. Zero fits a calendar unit, and a duration with both parts
  // takes a unit of either sort.
  run_cases({
      {"minutes in hours", duration(0, 90 * kMinute), "duration", "hour",
       duration(0, 90 * kMinute, DurationUnit::Hour)},
      {"months in years", duration(18, 0), "duration", "year", duration(18, 0, DurationUnit::Year)},
      {"zero in months", duration(0, 0), "duration", "month", duration(0, 0, DurationUnit::Month)},
      {"both parts in days", duration(1, 3 * kDay), "duration", "day", duration(1, 3 * kDay, DurationUnit::Day)},
      {"both parts in months", duration(1, 2 * kHour), "duration", "month",
       duration(1, 2 * kHour, DurationUnit::Month)},
      {"unit cleared", duration(0, 90 * kMinute, DurationUnit::Minute), "duration", "duration",
       duration(0, 90 * kMinute)},
  });
  // Refused when the only part that isn't zero lies on the other side of the divide between months
  // and fixed lengths of time. The message names the source by its size, whatever the sign: 24 and
  // -12 months are years, 36 hours are days, and -90 seconds are minutes.
  run_refusals({
      {"months to hours", duration(3, 0), "duration", "hour",
       "Cannot convert months to hours without a calendar reference.", ErrorCategory::Cast},
      {"years to days", duration(24, 0), "duration", "day",
       "Cannot convert years to days without a calendar reference.", ErrorCategory::Cast},
      {"negative years to weeks", duration(-12, 0), "duration", "week",
       "Cannot convert years to weeks without a calendar reference.", ErrorCategory::Cast},
      {"days to months", duration(0, 36 * kHour), "duration", "month",
       "Cannot convert days to months without a calendar reference.", ErrorCategory::Cast},
      {"hours to months", duration(0, 2 * kHour), "duration", "month",
       "Cannot convert hours to months without a calendar reference.", ErrorCategory::Cast},
      {"minutes to years", duration(0, -90 * kSecond), "duration", "year",
       "Cannot convert minutes to years without a calendar reference.", ErrorCategory::Cast},
      {"seconds to months", duration(0, kSecond), "duration", "month",
       "Cannot convert seconds to months without a calendar reference.", ErrorCategory::Cast},
      {"nanoseconds to months", duration(0, 500), "duration", "month",
       "Cannot convert nanoseconds to months without a calendar reference.", ErrorCategory::Cast},
  });
}

TEST(DurationCastTest, Counts) {
  // The count is the duration divided by its unit: 18 months / 12 = 1.5 years. An int target then
  // cuts toward zero, so -90 minutes in hours is -1.5 and gives -1.
  run_cases({
      {"14 months", duration(14, 0, DurationUnit::Month), "duration", "int", Value::integer(14)},
      {"18 months in years", duration(18, 0, DurationUnit::Year), "duration", "decimal", dec("1.5")},
      {"18 months in whole years", duration(18, 0, DurationUnit::Year), "duration", "int", Value::integer(1)},
      {"36 hours in days", duration(0, 36 * kHour, DurationUnit::Day), "duration", "decimal", dec("1.5")},
      {"90 minutes in hours", duration(0, 90 * kMinute, DurationUnit::Hour), "duration", "decimal", dec("1.5")},
      {"minus 90 minutes in whole hours", duration(0, -90 * kMinute, DurationUnit::Hour), "duration", "int",
       Value::integer(-1)},
      {"two weeks", duration(0, 14 * kDay, DurationUnit::Week), "duration", "int", Value::integer(2)},
      {"nanoseconds", duration(0, 7, DurationUnit::Nanosecond), "duration", "int", Value::integer(7)},
  });
  // One month and two hours, with no unit yet. The casts in the rows below give it one, which is
  // allowed because one of its parts fits either unit; only the counting is refused. Those casts
  // run while the table is being built, before the first row is checked.
  const Value mixed = duration(1, 2 * kHour);
  // A count needs every part to fit the unit, so the part that doesn't is named in the message.
  // The last two rows separate two limits: 2^96 is already too large for a decimal and overflows,
  // while 2^95 still fits one but is far above the largest int, 2^63 - 1, and is a Cast error.
  run_refusals({
      {"no unit", duration(0, kHour), "duration", "decimal",
       "A duration needs a unit before numeric conversion, e.g. ::HOUR::DECIMAL.", ErrorCategory::Cast},
      {"no unit, int", duration(0, kHour), "duration", "int",
       "A duration needs a unit before numeric conversion, e.g. ::HOUR::DECIMAL.", ErrorCategory::Cast},
      {"hours in months", cast(mixed, "duration", "month"), "duration", "decimal",
       "Cannot count a duration containing hours in months.", ErrorCategory::Cast},
      {"months in hours", cast(mixed, "duration", "hour"), "duration", "decimal",
       "Cannot count a duration containing months in hours.", ErrorCategory::Cast},
      {"years in days", duration(24, kDay, DurationUnit::Day), "duration", "int",
       "Cannot count a duration containing years in days.", ErrorCategory::Cast},
      {"past a decimal", duration(0, i128{1} << 96, DurationUnit::Nanosecond), "duration", "decimal",
       std::string(values::kOverflowMessage), ErrorCategory::Overflow},
      {"past an int", duration(0, i128{1} << 95, DurationUnit::Nanosecond), "duration", "int",
       "The count is outside the int range.", ErrorCategory::Cast},
  });
}

// A converter handed another kind than its row's source names what it
// expected instead of failing inside the value model.
TEST(ValueConverterTest, WrongKinds) {
  const Value text = Value::text("x");
  // Even an identity cast checks its operand, and a date is not taken for a datetime although it
  // can be converted to one. The percent row holds a quantity of the wrong unit, so there it is
  // the unit that is refused and not the kind. The wording differs between rows, "integer" or
  // "int", and is matched exactly.
  run_refusals({
      {"date part", text, "date", "year", "Expected date", std::nullopt},
      {"datetime part", date("2024-01-01"), "datetime", "hour", "Expected datetime", std::nullopt},
      {"time part", text, "time", "minute", "Expected time", std::nullopt},
      {"duration", text, "duration", "hour", "Expected duration", std::nullopt},
      {"int", dec("1"), "int", "decimal", "Expected integer", std::nullopt},
      {"int identity", dec("1"), "int", "int", "Expected integer", std::nullopt},
      {"int to fraction", dec("1"), "int", "fraction", "Expected int", std::nullopt},
      {"decimal", Value::integer(1), "decimal", "int", "Expected decimal", std::nullopt},
      {"fraction", Value::integer(1), "fraction", "int", "Expected fraction", std::nullopt},
      {"char", text, "char", "int", "Expected char", std::nullopt},
      {"quantity", Value::integer(1), "currency", "decimal", "Expected quantity", std::nullopt},
      {"percent", money("1", Unit::currency()), "percent", "decimal", "Expected percent", std::nullopt},
  });
}

}  // namespace
}  // namespace zelk::ops::cast_testing
