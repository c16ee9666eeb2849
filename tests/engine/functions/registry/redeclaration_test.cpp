// The binding rules: redeclarations of constants and variables, and names
// shared between variables and declarations.
#include "engine/functions/registry/redeclaration.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/functions/registry/registry.h"
#include "engine/parser/parser.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

// Three kinds make nine ordered pairs, and the order counts: a mutable variable followed by a
// constant gives a different message from a constant followed by a mutable variable. Only a
// mutable existing binding lets a new let through; the other seven rows are refusals.
TEST(RedeclarationError, EveryPairOfKinds) {
  using K = LetKind;
  struct Row {
    K existing, added;
    const char* message;  // null: allowed
  };
  const Row rows[] = {
      {K::Mutable, K::Mutable, nullptr},
      {K::Mutable, K::Immutable, nullptr},
      {K::Immutable, K::Mutable, "\"x\" is immutable. Declare it with \"let mut\" to rebind it."},
      {K::Immutable, K::Immutable, "\"x\" is immutable. Declare it with \"let mut\" to rebind it."},
      {K::Mutable, K::Constant, "\"x\" is already a variable and cannot become a constant."},
      {K::Immutable, K::Constant, "\"x\" is already a variable and cannot become a constant."},
      {K::Constant, K::Constant, "Constant \"x\" is already defined and cannot be redefined."},
      {K::Constant, K::Mutable, "Constant \"x\" cannot be redeclared as mutable."},
      {K::Constant, K::Immutable, "Constant \"x\" cannot be redeclared as a variable."},
  };
  for (const Row& r : rows) {
    // The 9 is an arbitrary position that must come back unchanged in the error. The function
    // receives no place for the existing binding, so first_defined has to stay empty here;
    // check_redeclarations is where it gets filled.
    auto error = redeclaration_error("x", r.existing, r.added, 9);
    // Rows that allow the pair stop here, because the checks below dereference the optional and
    // need an error to be present.
    if (!r.message) {
      EXPECT_FALSE(error);
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, r.message);
    EXPECT_EQ(error->position, std::optional<uint64_t>(9));
    EXPECT_EQ(error->category, ErrorCategory::Name);
    EXPECT_FALSE(error->first_defined);
  }
}

// The error of check_redeclarations over a script, or none.
std::optional<ExpressionError> redeclarations_of(const std::string& script) {
  // Parsing happens inside the try as well, so a syntax error thrown as ExpressionError would be
  // returned like a redeclaration. Callers therefore compare messages or positions, not just
  // whether an error came back.
  try {
    check_redeclarations(syntax::parse_script(script));
    return std::nullopt;
  } catch (const ExpressionError& e) {
    return e;
  }
}

TEST(CheckRedeclarations, ConstantsAgainstLetsInOneScript) {
  // Positions are offsets from 0. The first line has 11 characters and a newline, so the second
  // starts at 12 and its name k at 16. The first definition is reported as 0, the start of the
  // whole statement, not 6 where its name stands.
  auto e = redeclarations_of("const k = 1\nlet k = 2");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Constant \"k\" cannot be redeclared as a variable.");
  EXPECT_EQ(e->position, std::optional<uint64_t>(16));  // the second k
  EXPECT_EQ(e->first_defined, std::optional<uint64_t>(0));

  e = redeclarations_of("let x = 1\nconst x = 2");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "\"x\" is already a variable and cannot become a constant.");

  // Variables bound twice pass here; the first let stays the first definition.
  EXPECT_FALSE(redeclarations_of("let x = 1\nlet x = 2"));
  // The second let starts at offset 10, so a first_defined of 0 shows that a repeated let does not
  // overwrite the recorded one.
  e = redeclarations_of("let x = 1\nlet mut x = 2\nconst x = 3");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->first_defined, std::optional<uint64_t>(0));
}

TEST(SessionRedeclaration, RecordsAndConstants) {
  // The three references below point into this vector, so it has to outlive them. The kind of the
  // earlier binding is passed in by hand, which is why statements with different names can all be
  // tried against one record.
  auto lets = syntax::parse_script("let x = 1\nlet mut y = 2\nconst z = 3");
  const auto& let = lets[0].as<syntax::Let>();
  const auto& let_mut = lets[1].as<syntax::Let>();
  const auto& constant = lets[2].as<syntax::Let>();
  FunctionTable table;
  // No record, no constant: anything goes.
  EXPECT_NO_THROW(reject_session_redeclaration_at(constant, table, std::nullopt, std::nullopt));
  // A mutable record accepts lets and refuses a const.
  EXPECT_NO_THROW(reject_session_redeclaration_at(let, table, LetKind::Mutable, std::nullopt));
  EXPECT_NO_THROW(reject_session_redeclaration_at(let_mut, table, LetKind::Mutable, std::nullopt));
  EXPECT_THROW(reject_session_redeclaration_at(constant, table, LetKind::Mutable, std::nullopt), ExpressionError);
  // A constant in the table refuses a let whatever the record, at the name,
  // with the earlier let as first definition.
  table.insert("x", share(FunctionSpec::new_marker("x", TypeShape{TypeShape::Constant{Value::integer(1)}},
                                                   "a constant")));
  try {
    // With no record passed, the refusal can come only from the table. In "let x = 1" the name
    // follows four characters, hence position 4, while the 3 is handed through untouched as the
    // first definition.
    reject_session_redeclaration_at(let, table, std::nullopt, 3);
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Constant \"x\" cannot be redeclared as a variable.");
    EXPECT_EQ(e.position, std::optional<uint64_t>(4));
    EXPECT_EQ(e.first_defined, std::optional<uint64_t>(3));
  }
}

TEST(NameCollision, VariablesAgainstDeclarations) {
  // A copy of the built-in table, so the entries inserted below stay in this test and do not reach
  // the shared one.
  FunctionTable table = builtin_functions();
  auto eager = [](std::string name) {
    return FunctionSpec::new_eager(std::move(name), 0, 0, fixed_category("int"),
                                   [](std::vector<Value>) { return Value::integer(0); });
  };
  // The signature is what makes f a declared function. Without it the entry would pass is_builtin,
  // and a built-in's name is free for a variable.
  table.insert("f", share(std::move(eager("f")).with_signature(Type::function({}, Type::flat("int")))));
  table.insert("m", share(FunctionSpec::new_module("m", "stats", {})));
  // The last argument of new_enum picks the wording: true gives "an error set", false gives "an
  // enum type".
  table.insert("Oops", share(FunctionSpec::new_enum("Oops", {"Bad"}, true)));
  table.insert("Color", share(FunctionSpec::new_enum("Color", {"Red"}, false)));
  table.insert("P", share(FunctionSpec::new_struct("P", {})));

  // A built-in's name is free for a variable.
  EXPECT_NO_THROW(reject_variable_name_collision("pi", 0, table));
  EXPECT_NO_THROW(reject_variable_name_collision("nothing", 0, table));
  struct Row {
    const char* name;
    const char* kind;
  };
  for (const Row& r : {Row{"f", "a function"}, Row{"m", "a module"}, Row{"Oops", "an error set"},
                       Row{"Color", "an enum type"}, Row{"P", "a struct type"}}) {
    try {
      reject_variable_name_collision(r.name, 5, table);
      // FAIL returns from the whole test, so the first name that is wrongly accepted ends the
      // loop; the name is printed to tell which row it was.
      FAIL() << r.name;
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, fmt::format("\"{}\" is already declared as {}; it can't also be a variable name.", r.name,
                                       r.kind));
      EXPECT_EQ(e.position, std::optional<uint64_t>(5));
      // No category is set for a name collision, unlike redeclaration_error, which marks its
      // errors as Name.
      EXPECT_FALSE(e.category);
    }
  }

  // The opposite direction: a new declaration is checked against the variables' names. The
  // function is not told what is being declared, so the message says only "declared here".
  VariableTypes variables{{"total", Type::flat("int")}};
  EXPECT_NO_THROW(reject_declaration_name_collision("other", 0, variables));
  try {
    reject_declaration_name_collision("total", 2, variables);
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "\"total\" is already a variable name; it can't also be declared here.");
  }
}

}  // namespace
}  // namespace zelk::eval
