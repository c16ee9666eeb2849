// A table typed by an open schema holds columns its type does not name. A
// verb that adds or renames a column can't test those at check, so it
// refuses a taken name when it runs, with the very message its check gives
// a table whose type names the column: every verb of the family, the table
// reaching it through each typed detour an open schema can stand in.
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

// The table: b is the column no type below names, s a text to split.
constexpr std::string_view kTable =
    "let v = table(column(\"b\", \"x\", \"y\"), column(\"a\", 1, 2), column(\"s\", \"p-q\", \"r-s\"))\n";

// Each verb's call, X standing for its table, naming a second column b.
constexpr std::string_view kVerbs[] = {
    "extend(X, \"b\", [a] * 10)",
    "rename(X, \"a\", \"B\")",
    "inner_join(X, table(column(\"a\", 1, 2), column(\"b\", 5, 6)), \"a\")",
    "left_join(X, table(column(\"a\", 1, 2), column(\"b\", 5, 6)), \"a\")",
    "cross_join(X, table(column(\"b\", 5)))",
    "split_column(X, \"s\", \"-\", array(\"b\", \"c\"))",
    "lookup(X, \"a\", table(column(\"a\", 1, 2), column(\"b\", 5, 6)), \"a\", \"b\")",
    "concat_cols(X, table(column(\"b\", 1, 2)))",
    "pivot(X, \"s\", \"a\", \"sum\", array(\"b\"))",
    "unpivot(X, array(\"a\"), \"b\", \"value\")",
};

// Each detour: its declarations, the table typed by the open schema as the
// verb reads it, and the script's last lines, @ standing for the verb's
// call.
struct Route {
  std::string_view name, declared, table, last;
};
constexpr Route kRoutes[] = {
    {"a function", "fn f(t: table{a: int, s: text, ..}) -> table{a: int, s: text, ..} = t\n", "f(v)", "@"},
    {"a generic", "fn g(t: table{a: A, s: S, ..}) -> table{a: A, s: S, ..} for any A, S = t\n", "g(v)", "@"},
    {"a struct field", "struct Box { t: table{a: int, s: text, ..} }\nlet box = Box { t: v }\n", "box::t", "@"},
    {"a closure parameter", "", "t", "let h = |t: table{a: int, s: text, ..}| @\nh(v)"},
};

// The verb's call over the table.
std::string over(std::string_view verb, std::string_view table) {
  std::string call(verb);
  call.replace(call.find('X'), 1, table);
  return call;
}

Calculator session() { return Calculator::with_functions(default_functions()); }

// The message of the check's refusal, "ok" when it passes.
std::string checked(std::string_view text) {
  try {
    (void)session().check(text);
  } catch (const ExpressionError& e) {
    return e.message;
  }
  return "ok";
}
// The message of the run's failure, "ok: " and the value's display when it
// gives one.
std::string ran(std::string_view text) {
  try {
    return "ok: " + values::format_result(session().eval(text).value);
  } catch (const ExpressionError& e) {
    return e.message;
  }
}

TEST(OpenSchemaNames, EveryVerbRefusesANameTheTableHasWhereverItsTypeIsOpen) {
  for (std::string_view verb : kVerbs) {
    // The table's own type names b: the check refuses.
    const std::string refusal = checked(fmt::format("{}{}", kTable, over(verb, "v")));
    ASSERT_NE(refusal, "ok") << verb;
    for (const Route& route : kRoutes) {
      std::string last(route.last);
      last.replace(last.find('@'), 1, over(verb, route.table));
      const std::string text = fmt::format("{}{}{}", kTable, route.declared, last);
      SCOPED_TRACE(fmt::format("{} through {}:\n{}", verb, route.name, text));
      EXPECT_EQ(checked(text), "ok");
      EXPECT_EQ(ran(text), refusal);
    }
  }
}

// A type that names the column proves the clash: the check refuses, as for
// the table itself.
TEST(OpenSchemaNames, AnOpenTypeNamingTheColumnIsRefusedAtCheck) {
  const std::string_view declared =
      "fn f(t: table{a: int, b: text, s: text, ..}) -> table{a: int, b: text, s: text, ..} = t\n";
  for (std::string_view verb : kVerbs)
    EXPECT_EQ(checked(fmt::format("{}{}{}", kTable, declared, over(verb, "f(v)"))),
              checked(fmt::format("{}{}", kTable, over(verb, "v"))))
        << verb;
}

}  // namespace
}  // namespace zelk::eval
