// What the shipping members do that scripts cannot see: the places of the
// TEU decimals, and the raised refusal of a member that wants a container.
#include "engine/stdlib/shipping.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/values/value.h"
#include "engine/values/value_fixtures.h"

namespace zelk::stdlib::shipping {
namespace {

using zelk::values::testing::arguments;

using values::Value;

Value call(std::string_view name, Value arg) {
  for (const ModuleMember& member : members())
    if (member.name == name) return member.spec.implementation.eager_body()(arguments({std::move(arg)}));
  ADD_FAILURE() << "no member " << name;
  return Value();
}

TEST(ShippingTeu, HalvesKeepOnePlaceWholeNumbersNone) {
  const std::pair<const char*, uint32_t> rows[] = {{"1AG1", 1}, {"22G1", 0}, {"3", 1}, {"45G1", 0}, {"l5g1", 0}};
  for (const auto& [code, scale] : rows) {
    SCOPED_TRACE(code);
    EXPECT_EQ(call("teu", Value::text(code)).as_decimal().scale(), scale);
  }
}

TEST(ShippingParts, AnythingButAContainerIsRefused) {
  for (const char* member : {"owner", "category", "serial"}) {
    SCOPED_TRACE(member);
    try {
      call(member, Value::text("MSCU1234566"));
      ADD_FAILURE() << "a text passed";
    } catch (const values::ExpressionError& e) {
      EXPECT_EQ(e.message, "Expected a container number.");
      EXPECT_FALSE(e.category);
      EXPECT_FALSE(e.position);
    }
  }
}

}  // namespace
}  // namespace zelk::stdlib::shipping
