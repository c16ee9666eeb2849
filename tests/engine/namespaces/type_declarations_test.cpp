// Struct markers with their field defaults, and Self in method types.
#include "engine/namespaces/type_declarations.h"

#include <gtest/gtest.h>

#include "engine/functions/registry/registry.h"
#include "engine/parser/parser.h"

namespace zelk::eval {
namespace {

using values::TypeParam;

TEST(RegisterStruct, DefaultsAreListedOnlyForTheFieldsThatHaveOne) {
  FunctionTable functions = builtin_functions();
  auto statements = syntax::parse_script("struct P { a: int, b: int = 1 + 1, c: text }\nstruct Q { a: int }");
  // The returned marker is the same object the table holds under the declared name, which the
  // pointer comparison below confirms.
  FunctionSpecRef p = register_struct(statements[0].as<syntax::Statement::Struct>(), "P", functions, {});
  ASSERT_EQ(p->field_defaults.size(), 1u);
  // Defaults are stored as name and value pairs, and the value is already computed at
  // registration: 1 + 1 is held as 2. Fields a and c leave no placeholder entry, so an index into
  // this list is not a field index.
  EXPECT_EQ(p->field_defaults[0].first, "b");
  EXPECT_EQ(p->field_defaults[0].second.as_int(), 2);
  EXPECT_EQ(functions.get("P"), p);
  FunctionSpecRef q = register_struct(statements[1].as<syntax::Statement::Struct>(), "geo::Q", functions, {});
  EXPECT_TRUE(q->field_defaults.empty());
  EXPECT_EQ(q->name, "geo::Q");  // the marker's name; the table key stays Q
  EXPECT_EQ(functions.get("Q"), q);
}

TEST(SubstituteSelf, ReplacesSelfAtAnyDepth) {
  // The parameter makes this more than a bare name, so the equalities below also fail if a
  // substitution drops it.
  const Type self = Type::make("Point", std::vector<TypeParam>{TypeParam(std::string("x"), Type::flat("int"))});
  EXPECT_EQ(substitute_self(Type::flat("self"), self), self);
  EXPECT_EQ(substitute_self(Type::array_of(Type::flat("self")), self), Type::array_of(self));
  EXPECT_EQ(substitute_self(Type::flat("int"), self), Type::flat("int"));
  EXPECT_EQ(substitute_self(Type::error_set_named("Oops"), self), Type::error_set_named("Oops"));
  // Parameter types are searched too, while the int result stays as it was.
  EXPECT_EQ(substitute_self(Type::function({Type::flat("self")}, Type::flat("int")), self),
            Type::function({self}, Type::flat("int")));
}

}  // namespace
}  // namespace zelk::eval
