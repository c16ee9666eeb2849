// The math members on what no script can build: an int column with blank
// cells, as a table made without checking its cells against its schema
// hands out. A blank reads as 0, and prod stays on the int path the check
// promised.
#include <gtest/gtest.h>

#include "engine/stdlib/math/math.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::math {
namespace {

using values::Type;
using values::Value;

Value call(std::string_view name, std::vector<Value> args) {
  for (const ModuleMember& member : members())
    if (member.name == name) return member.spec.implementation.eager_body()(args);
  ADD_FAILURE() << "no member " << name;
  return Value();
}

TEST(MathMembers, BlankCellsOfAnIntColumnCountAsZero) {
  const values::Table table = values::Table::make(
      {{"q", Type::flat("int")}},
      std::vector<std::vector<Value>>{{Value::integer(2), Value::blank(), Value::integer(3)}});
  const Value column = Value::column(values::Column{"q", table.columns[0].cells(), Type::flat("int")});

  const Value product = call("prod", {column});
  ASSERT_TRUE(product.is_int()) << product.debug_text();
  EXPECT_EQ(product.as_int(), 0);

  EXPECT_EQ(call("ratio_text", {column}).as_text(), "2:0:3");
  const Value parts = call("allocate", {Value::integer(10), column});
  ASSERT_TRUE(parts.is(values::Kind::Array));
  std::vector<int64_t> amounts;
  for (const Value& part : parts.as_array().values) amounts.push_back(part.as_int());
  EXPECT_EQ(amounts, (std::vector<int64_t>{4, 0, 6}));
}

}  // namespace
}  // namespace zelk::stdlib::math
