// The value key that decides when two values count as the same, and the
// type without its blank member.
#include "engine/functions/tables/verbs/table_helpers.h"

#include <gtest/gtest.h>

#include "engine/values/quantity.h"
#include "engine/values/value.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Type;
using values::Value;

// Checks the text keys that value_key builds for single values, then the small helpers that take
// types apart and put them together, each against a literal expectation. The tests share no state,
// and the builders here only keep the case table short. They dereference the parsed decimal at
// once, so the text given to them must be a well-formed number.
Value dec(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }
Value duration(int64_t months, values::i128 nanos, std::optional<values::DurationUnit> unit = std::nullopt) {
  return Value::duration(values::Duration{months, nanos, unit});
}
Value quantity(std::string_view amount, values::Unit unit) {
  return Value::quantity(values::Quantity::make(*Decimal::parse(amount), unit));
}

TEST(ValueKey, TypedKeysOfEachKind) {
  constexpr values::i128 kMinute = 60'000'000'000;
  struct Case {
    Value value;
    std::string key;
  };
  // The prefix keeps kinds apart: the integer 1 gives "i1" and the decimal 1.0 gives "d1".
  // Trailing zeros and the sign of a zero leave no trace, so 1.50 becomes "d1.5" and -0.00 becomes
  // "d0". A duration's display unit stays out of its key: 90 minutes is 5400000000000 nanoseconds
  // under either unit. The text "b" is wrapped and quoted, so it can't meet the key of blank, a
  // bare "b".
  for (const Case& c : std::initializer_list<Case>{
           {Value::integer(1), "i1"},
           {Value::integer(-7), "i-7"},
           {dec("1.0"), "d1"},
           {dec("1.50"), "d1.5"},
           {dec("-0.00"), "d0"},
           {duration(0, 90 * kMinute, values::DurationUnit::Minute), "u0:5400000000000"},
           {duration(0, 90 * kMinute, values::DurationUnit::Hour), "u0:5400000000000"},
           {duration(1, 0), "u1:0"},
           {duration(-2, -5), "u-2:-5"},
           {quantity("12.50", values::Unit::percent()), "qPercent12.5"},
           {quantity("12.50", values::Unit::money(values::CurrencyCode::of("EUR"))),
            "qMoney(CurrencyCode([69, 85, 82]))12.5"},
           {Value::blank(), "b"},
           {Value::text("b"), "Text(\"b\")"},
           {Value::boolean(true), Value::boolean(true).debug_text()},
       }) {
    EXPECT_EQ(value_key(c.value), c.key) << c.value.debug_text();
  }
}

TEST(StripBlank, OnlyUnionsLoseTheirBlank) {
  const Type int_ = Type::flat("int");
  const Type blank = Type::flat("blank");
  const Type error = Type::flat("error");
  EXPECT_EQ(strip_blank(Type::union_of({int_, blank})), int_);
  // With blank gone, two members remain and the result is still a union; in the case above only
  // one remains, and it comes back as the plain type.
  EXPECT_EQ(strip_blank(Type::union_of({int_, blank, error})), Type::union_of({int_, error}));
  EXPECT_EQ(strip_blank(int_), int_);
  EXPECT_EQ(strip_blank(blank), blank);
}

TEST(TypeHelpers, OptionalElementAndFields) {
  const Type int_ = Type::flat("int");
  const Type blank = Type::flat("blank");
  const Type int_opt = Type::union_of({int_, blank});
  EXPECT_EQ(optional(int_), int_opt);
  // Making an optional type optional again adds no second blank.
  EXPECT_EQ(optional(int_opt), int_opt);
  EXPECT_EQ(optional(blank), blank);

  EXPECT_EQ(element_of(Type::array_of(int_)), int_);
  EXPECT_EQ(element_of(Type::column_of("a", int_)), int_);
  const std::pair<std::string, Type> schema[] = {{"a", int_}, {"b", int_opt}};
  const Type table = Type::table_of(schema);
  EXPECT_FALSE(element_of(table));
  EXPECT_FALSE(element_of(int_));

  const auto fields = named_fields(table);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[1].first, "b");
  EXPECT_EQ(fields[1].second, int_opt);
  EXPECT_EQ(field_names(table), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(named_fields(int_).empty());

  const Value mixed[] = {Value::text("a"), Value::integer(3), Value::blank(), Value::text("b")};
  // Values that are not text are skipped rather than converted, so 3 and blank leave no entry, and
  // the texts keep their order.
  EXPECT_EQ(text_values(mixed), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zelk::eval
