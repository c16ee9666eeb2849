// The element-type inference the collection constructors and the table
// verbs share, and what the constructors do when values typed alike at
// check time turn out to differ when they run.
#include "engine/functions/collections/collection.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/registry.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using zelk::values::testing::arguments;

using values::ExpressionError;

Type flat(std::string_view name) { return Type::flat(name); }
Type optional(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }

TEST(ElementTypes, SharedTypeOfAList) {
  struct Case {
    std::vector<Type> types;
    std::optional<Type> shared;
  };
  const Case cases[] = {
      {{flat("int"), flat("int")}, flat("int")},
      {{flat("int"), flat("blank")}, optional("int")},
      {{flat("blank"), flat("int")}, optional("int")},
      {{optional("int"), flat("int")}, optional("int")},
      {{flat("blank")}, flat("blank")},
      {{flat("int"), flat("decimal")}, std::nullopt},
      {{flat("int"), flat("decimal"), flat("blank")}, std::nullopt},
      // Values and errors share their union, whichever comes first.
      {{flat("int"), flat("error")}, Type::union_of({flat("int"), flat("error")})},
      {{flat("error"), flat("int"), flat("blank")}, Type::union_of({flat("int"), flat("blank"), flat("error")})},
      {{flat("int"), Type::error_set_named("Oops")}, Type::union_of({flat("int"), Type::error_set_named("Oops")})},
      {{flat("int"), flat("decimal"), flat("error")}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const Type& t : c.types) shown += t.to_string() + " ";
    EXPECT_EQ(shared_element_type(c.types), c.shared) << shown;
  }
}

TEST(ElementTypes, RuntimeTypeFallsBackToTheFirstValue) {
  const std::vector<Value> mixed{Value::integer(1), Value::text("a")};
  EXPECT_EQ(runtime_element_type(mixed), flat("int"));
  const std::vector<Value> with_blank{Value::blank(), Value::integer(1)};
  EXPECT_EQ(runtime_element_type(with_blank), optional("int"));
}

TEST(ElementTypes, ValuesThatShareNoTypeAreRefusedByTheConstructor) {
  // Two arguments typed int | decimal at check time may hold 1 and 2.5: the
  // array takes the first value's type and refuses the second.
  const EagerFn& array = builtin_functions().find("array")->implementation.eager_body();
  try {
    array(arguments({Value::integer(1), Value::decimal(*values::Decimal::parse("2.5"))}));
    ADD_FAILURE() << "an int and a decimal in one array";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Expected int, got decimal.");
  }
}

}  // namespace
}  // namespace zelk::eval
