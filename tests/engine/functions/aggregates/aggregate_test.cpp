// The value functions of sum, avg, min and max as the table verbs call
// them: with one group's cells, blanks included, and without the blank
// removal a direct call gets. Blanks are passed over there too, and a
// group of blanks only fails as an empty one.
#include "engine/functions/aggregates/aggregate.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/functions/aggregates/minmax.h"
#include "engine/parser/parser.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::testing::arguments;
using values::ExpressionError;

using values::Decimal;

Value dec(const char* text) { return Value::decimal(*Decimal::parse(text)); }

Value group(std::vector<Value> cells, Type element) {
  return Value::column(values::Column::make("g", std::move(cells), std::move(element)));
}

const Type& optional_int() {
  static const Type t = Type::union_of({Type::flat("int"), Type::flat("blank")});
  return t;
}

std::string error_of(const std::function<Value()>& body) {
  try {
    body();
  } catch (const ExpressionError& e) {
    return e.message;
  }
  return "no error";
}

TEST(AggregateBodies, PassOverBlankCellsOfAGroup) {
  const Value cells = group({Value::integer(5), Value::blank(), Value::integer(3)}, optional_int());
  const Value sum = sum_impl(arguments({cells}));
  ASSERT_TRUE(sum.is_int());
  EXPECT_EQ(sum.as_int(), 8);
  // The blank is not counted in the divisor.
  const Value mean = avg_impl(arguments({cells}));
  ASSERT_TRUE(mean.is_decimal());
  EXPECT_EQ(mean.as_decimal(), *Decimal::parse("4"));
  EXPECT_EQ(min_max_impl(select_min)(arguments({cells})).as_int(), 3);
  EXPECT_EQ(min_max_impl(select_max)(arguments({cells})).as_int(), 5);
}

TEST(AggregateBodies, AGroupWithABlankFirstStillSums) {
  const Value cells = group({Value::blank(), Value::integer(2), Value::integer(4)}, optional_int());
  EXPECT_EQ(sum_impl(arguments({cells})).as_int(), 6);
  EXPECT_EQ(min_max_impl(select_min)(arguments({cells})).as_int(), 2);
}

TEST(AggregateBodies, AGroupOfBlanksOnlyFailsAsAnEmptyOne) {
  for (const Value& cells : {group({Value::blank()}, optional_int()), group({}, Type::flat("int"))}) {
    EXPECT_EQ(error_of([&] { return sum_impl(arguments({cells})); }), "sum() requires at least one value.");
    EXPECT_EQ(error_of([&] { return avg_impl(arguments({cells})); }), "avg() requires at least one value.");
    EXPECT_EQ(error_of([&] { return min_max_impl(select_min)(arguments({cells})); }),
              "Cannot find min/max of empty sequence.");
    EXPECT_EQ(error_of([&] { return min_max_impl(select_max)(arguments({cells})); }),
              "Cannot find min/max of empty sequence.");
  }
}

TEST(AggregateBodies, SpreadOnlyOneLevel) {
  // Two arrays are two values, not their elements: the first is no number.
  const Value inner = Value::array(values::Array::make({Value::integer(1)}, Type::flat("int")));
  EXPECT_EQ(error_of([&] { return sum_impl(arguments({inner, inner})); }),
            "sum() requires numeric or summable values.");
  EXPECT_EQ(sum_impl(arguments({inner})).as_int(), 1);
}

TEST(MinMax, EqualValuesKeepTheFirstMinimumAndTheLastMaximum) {
  // Both results are decimals because a decimal is among the values; the
  // scale tells which value was chosen.
  const Value one = Value::integer(1);
  const Value one_point_zero = dec("1.0");
  const Value min = min_max_impl(select_min)(arguments({one, one_point_zero}));
  ASSERT_TRUE(min.is_decimal());
  EXPECT_EQ(min.as_decimal().scale(), 0u);
  const Value max = min_max_impl(select_max)(arguments({one, one_point_zero}));
  ASSERT_TRUE(max.is_decimal());
  EXPECT_EQ(max.as_decimal().scale(), 1u);
}

TEST(MinMax, SelectorsOverValuesWithoutAnOrder) {
  // min keeps its choice when the next value cannot be ordered against it;
  // max moves to such a value.
  const std::vector<Value> blank_first{Value::blank(), Value::integer(3)};
  EXPECT_TRUE(select_min(blank_first)->is_blank());
  const std::vector<Value> blank_last{Value::integer(5), Value::blank()};
  EXPECT_TRUE(select_max(blank_last)->is_blank());
  EXPECT_EQ(select_min(std::span<const Value>()), nullptr);
}

TEST(Count, NonBlankCountWalksNestedCollections) {
  const Value inner = Value::array(values::Array{{Value::blank(), Value::integer(2)}, optional_int()});
  const Value outer = Value::array(values::Array{{Value::integer(1), Value::blank(), inner}, Type::flat("any")});
  EXPECT_EQ(non_blank_count(outer), 2u);
  EXPECT_EQ(non_blank_count(Value::blank()), 0u);
  EXPECT_EQ(non_blank_count(Value::text("")), 1u);
}

TEST(Count, ReadsElementOutsideClosuresOnly) {
  EXPECT_TRUE(reads_element(*syntax::parse("1 + f([_] * 2)")));
  EXPECT_FALSE(reads_element(*syntax::parse("[x] > 3")));
  // A closure's [_] belongs to the closure.
  EXPECT_FALSE(reads_element(*syntax::parse("|x| [_] > x")));
}

}  // namespace
}  // namespace zelk::eval
