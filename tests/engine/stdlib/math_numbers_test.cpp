// The math module's shared helpers: the number test and the int array.
#include "engine/stdlib/math/numbers.h"

#include <gtest/gtest.h>

#include "engine/values/collection.h"

namespace zelk::stdlib::math {
namespace {

using values::Type;
using values::TypeParam;
using values::Value;

// Only the bare type passes. A union with blank, an error flag, or even a parameter list that is
// present but empty makes it a different type, so code that relies on is_number never meets a
// blank or a list by way of the type.
TEST(MathIsNumber, OnlyPlainIntAndDecimal) {
  struct Row {
    const char* what;
    Type type;
    bool number;
  };
  const Row rows[] = {
      {"int", Type::flat("int"), true},
      {"decimal", Type::flat("decimal"), true},
      {"int?", Type::union_of({Type::flat("int"), Type()}), false},
      {"percent", Type::flat("percent"), false},
      {"fraction", Type::flat("fraction"), false},
      {"array{int}", Type::array_of(Type::flat("int")), false},
      {"int with the error-set flag", Type::make("int", std::nullopt, true), false},
      {"int with an empty parameter list", Type::make("int", std::vector<TypeParam>{}), false},
      {"blank", Type(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(is_number(row.type), row.number);
  }
}

TEST(MathIntArray, IntegersInOrderAsAnArrayOfInt) {
  // The lowest 64-bit value has no positive counterpart, so it would be lost on any way that went
  // through its magnitude.
  const std::vector<int64_t> numbers = {3, -1, INT64_MIN};
  const Value array = int_array(numbers);
  ASSERT_TRUE(array.is(values::Kind::Array));
  EXPECT_EQ(array.as_array().element_type, Type::flat("int"));
  // This has to stop the test on a wrong size, because the next lines index the values.
  ASSERT_EQ(array.as_array().values.size(), 3u);
  EXPECT_EQ(array.as_array().values[0].as_int(), 3);
  EXPECT_EQ(array.as_array().values[1].as_int(), -1);
  EXPECT_EQ(array.as_array().values[2].as_int(), INT64_MIN);
  // No numbers give an empty array, not an error.
  EXPECT_TRUE(int_array({}).as_array().values.empty());
}

}  // namespace
}  // namespace zelk::stdlib::math
