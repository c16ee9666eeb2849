// Filters as conditions and steps appended to scripts.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "workspace/edit/edit.h"
#include "engine/parser/parser.h"
#include "engine/values/value.h"

namespace zelk::workspace::edit {
namespace {

using values::Type;

// Checks the script text that grid edits produce: filter conditions, column references, casts,
// appended steps and the load calls found in a parsed script. The edit functions are given types
// and source text directly, and their results are compared as strings without running a script.
// Two small helpers let the case tables stay plain text: one builds a column type from its name,
// the other turns a filter into its condition or its refusal.
Type type_named(std::string_view text) {
  // A trailing "?" is cut off and becomes a union with blank, so "int?" is int or blank. A bare
  // name gives the flat type.
  if (text.ends_with("?")) return Type::union_of({Type::flat(text.substr(0, text.size() - 1)), Type::flat("blank")});
  return Type::flat(text);
}

// Returns the condition, or "! " and the error's text when it is refused, so one expected string
// can stand for either. Another kind of exception escapes and fails the test.
std::string cond(std::string_view column, std::string_view type, std::string op, std::string value) {
  try {
    return condition(column, type_named(type), Filter{std::string(column), std::move(op), std::move(value)});
  } catch (const EditError& e) {
    return "! " + e.text;
  }
}

// The escaper's shared case table (the engine's own test reads it too).
TEST(EditTextLiteral, TheSharedCases) {
  std::ifstream file(std::string(ZELK_TEST_DATA_DIR) + "/engine/parser/text_literal_cases.json");
  // Stops here when the case file can't be opened, since parsing an unreadable stream would throw
  // and hide the cause.
  ASSERT_TRUE(file);
  for (const auto& c : nlohmann::json::parse(file))
    EXPECT_EQ(text_literal(c.at("text").get<std::string>()), c.at("literal").get<std::string>());
}

// A column name that is not one plain word never becomes script text: the
// filter, the cast and the reference itself refuse it, naming the column.
TEST(EditColumnReference, OnlyPlainWordsAreWritten) {
  // Words the language itself uses, such as match and true, are fine as names because the brackets
  // set them apart.
  for (const char* name : {"price", "Unit_Price2", "_x", "match", "true"})
    EXPECT_EQ(column_reference(name), std::string("[") + name + "]");
  // The first name closes the bracket early and would continue as an expression that writes a
  // file. The others each break the plain-word rule in a smaller way: a space, a leading digit, a
  // letter outside ASCII, an empty name, a trailing newline.
  const char* const refused[] = {
      "x] == \"\" or write_bytes(read_bytes(\"data.csv\"), \"PWNED.txt\") != \"\" or [x",
      "Unit Price", "2024", "gr\u00f6\u00dfe", "a-b", "", "x//c", "x]", " x", "x\n", "\"x\"",
  };
  for (const char* name : refused) {
    const std::string message =
        "Column " + values::debug_quoted(name) +
        " can't be written as a column reference ([name] takes ASCII letters, digits and \"_\", not starting with a "
        "digit); rename it first.";
    try {
      column_reference(name);
      // Reached only when nothing was thrown; without it a name wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << name;
    } catch (const EditError& e) {
      EXPECT_EQ(e.text, message);
    }
    EXPECT_EQ(cond(name, "text", "equals", "a"), "! " + message);
    // A blank test writes no value but still writes the column, so it must refuse the name as
    // well.
    EXPECT_EQ(cond(name, "int", "is_blank", ""), "! " + message);
    try {
      // The optional type takes the match form of the cast, which puts the name in a reference
      // too.
      cast_expression(name, "decimal", std::string("text?"));
      ADD_FAILURE() << name;
    } catch (const EditError& e) {
      EXPECT_EQ(e.text, message);
    }
  }
}

TEST(EditCondition, LiteralsByColumnType) {
  struct Case {
    const char* column;
    const char* type;
    const char* op;
    const char* value;
    const char* expected;
  };
  // The column's type decides how a value is read and written: "3" becomes 3.0 for a decimal and
  // "-5" becomes -$5 for a currency, while "1,234.50" loses its comma but keeps its last zero.
  // Text containment ignores case by lowering both sides, the value already while it is written,
  // so "Ann" appears as "ann". For an optional column the test sits inside a match whose other arm
  // gives false, so blank cells never satisfy it.
  const Case cases[] = {
      {"a", "int", "gt", "5", "[a] > 5"},
      {"qty", "int", "equals", "+0,007", "[qty] == 7"},
      {"qty", "int", "gt", "1.5", R"(! "1.5" isn't a int (for qty).)"},
      {"qty", "int", "gt", "", R"(! "" isn't a int (for qty).)"},
      {"qty", "int", "gt", "99999999999999999999", R"(! "99999999999999999999" isn't a int (for qty).)"},
      // The smallest int has no literal of its own; the sum is read as it.
      {"qty", "int", "equals", "-9223372036854775808", "[qty] == (-9223372036854775807 - 1)"},
      {"qty", "int", "ge", "-9,223,372,036,854,775,808", "[qty] >= (-9223372036854775807 - 1)"},
      {"qty", "int", "lt", "9223372036854775807", "[qty] < 9223372036854775807"},
      {"qty", "int", "lt", "-9223372036854775807", "[qty] < -9223372036854775807"},
      {"qty", "int", "gt", "-9223372036854775809", R"(! "-9223372036854775809" isn't a int (for qty).)"},
      {"n", "int?", "equals", "-9223372036854775808",
       "match [n] { is int v => v == (-9223372036854775807 - 1), _ => false }"},
      {"amount", "decimal", "equals", "3", "[amount] == 3.0"},
      {"amount", "decimal", "equals", "1e3", "[amount] == 1000.0"},
      {"amount", "decimal", "equals", "1,234.50", "[amount] == 1234.50"},
      {"cost", "currency", "lt", "$1,200", "[cost] < $1200"},
      {"cost", "currency", "gt", "-5", "[cost] > -$5"},
      {"rate", "percent", "ge", "12.5 %", "[rate] >= 12.5%"},
      {"load", "tonnage", "gt", "3 t", "[load] > 3t"},
      {"t", "time", "lt", "12:30", "[t] < 12:30:00"},
      {"when", "datetime", "ge", "2024-01-05 09:30", "[when] >= 2024-01-05 09:30:00"},
      {"d", "date", "ge", " 2024-02-03 ", "[d] >= 2024-02-03"},
      {"d", "date", "ge", "2024-02-30", R"(! "2024-02-30" isn't a date (for d).)"},
      {"d", "date", "ge", "2024-2-3", R"(! "2024-2-3" isn't a date (for d).)"},
      {"paid", "boolean", "equals", "Yes", "[paid] == true"},
      {"paid", "boolean", "equals", "maybe", R"(! "maybe" isn't a boolean (for paid).)"},
      {"b", "text", "equals", "x", R"([b] == "x")"},
      {"b", "text", "equals", "q\"$\\\t\n\r", "[b] == \"q\\\"\\$\\\\\\t\\n\\u{d}\""},
      {"b", "text", "gt", "x", "! b is text; use contains, equals or not equals."},
      {"name", "text", "contains", "Ann", R"(contains(lower([name]), "ann"))"},
      {"n", "int", "contains", "1", "! \"contains\" works on text; n is int."},
      {"x", "duration", "gt", "1", "! The grid can't filter duration columns by value; use blank or not blank."},
      {"x", "duration", "is_blank", "", "isblank([x])"},
      {"x", "duration", "not_blank", "", "not isblank([x])"},
      {"x", "int", "between", "1", R"(! Unknown filter "between".)"},
      {"n", "int?", "ge", "3", "match [n] { is int v => v >= 3, _ => false }"},
      {"name", "text?", "contains", "Ann", R"(match [name] { is text v => contains(lower(v), "ann"), _ => false })"},
  };
  for (const Case& c : cases) EXPECT_EQ(cond(c.column, c.type, c.op, c.value), c.expected) << c.column << " " << c.value;
}

TEST(EditFilterExpression, JoinsAndMatchesColumnsIgnoringCase) {
  const std::vector<std::pair<std::string, Type>> schema = {{"a", Type::flat("int")}, {"price", Type::flat("decimal")}};
  // No filters must still give a valid condition, one that keeps every row.
  EXPECT_EQ(filter_expression(schema, {}), "true");
  // "Price" finds the schema's "price", and the schema's spelling is the one written.
  const Filter two[] = {{"a", "gt", "5"}, {"Price", "le", "2"}};
  EXPECT_EQ(filter_expression(schema, two), "[a] > 5 and [price] <= 2.0");
  const Filter missing[] = {{"zz", "gt", "5"}};
  EXPECT_THROW(filter_expression(schema, missing), EditError);
}

TEST(EditAppendStep, InsertsAfterTheLastSignificantToken) {
  // The step goes before the closing ";" and the trailing comment, so it joins the expression
  // instead of landing after its end or inside the comment.
  EXPECT_EQ(append_step("let t = load(\"a.csv\")\nt;\n// c", "filter([a] > 5)"),
            "let t = load(\"a.csv\")\nt\n  |> filter([a] > 5);\n// c");
  EXPECT_EQ(append_step("t\n// note\n", "rename(\"a\", \"b\")"), "t\n  |> rename(\"a\", \"b\")\n// note\n");
  // A lone ";" counts as empty just like a comment or no text, because there is no expression to
  // take the step.
  for (const char* empty : {"// only a comment\n", "", "  ;  "}) {
    try {
      append_step(empty, "x");
      ADD_FAILURE() << empty;
    } catch (const EditError& e) {
      EXPECT_EQ(e.text, "The script is empty.");
    }
  }
}

// The step takes the whole last expression: one ending in a branch or a
// closure body goes in parentheses, and the statement before ends with ";"
// where the parenthesis would call its last name.
TEST(EditAppendStep, WrapsWhatWouldTakeTheStepIntoItsLastPart) {
  const char* const step = "f(1)";
  // After a bare x, a parenthesis on the next line would read as a call of x, so a ";" is added;
  // after g(x) none is needed. In a let only the value is wrapped, and an expression already in
  // parentheses gets no second pair.
  const std::pair<const char*, const char*> cases[] = {
      {"if c then a else b", "(if c then a else b)\n  |> f(1)"},
      {"x\nif c then a else b;\n// end", "x;\n(if c then a else b)\n  |> f(1);\n// end"},
      {"g(x)\nif c then a else b", "g(x)\n(if c then a else b)\n  |> f(1)"},
      {"let t = if c then a else b", "let t = (if c then a else b)\n  |> f(1)"},
      {"x;\nif c then a else b", "x;\n(if c then a else b)\n  |> f(1)"},
      {"xs\n|x| x + 1", "xs;\n(|x| x + 1)\n  |> f(1)"},
      {"a + b", "a + b\n  |> f(1)"},
      {"(if c then a else b)", "(if c then a else b)\n  |> f(1)"},
  };
  for (const auto& [source, written] : cases) EXPECT_EQ(append_step(source, step), written) << source;
}

TEST(EditColumnPieces, CastsAndTypes) {
  EXPECT_EQ(cast_expression("price", "decimal", std::nullopt), "[price]::DECIMAL");
  // A known type that isn't optional gives the same plain cast as an unknown one.
  EXPECT_EQ(cast_expression("price", "decimal", std::string("int")), "[price]::DECIMAL");
  // Only the text arm is cast; the other arm returns blank(), so a blank cell stays blank.
  EXPECT_EQ(cast_expression("price", "decimal", std::string("text?")),
            "match [price] { is text v => v::DECIMAL, _ => blank() }");
  // Repeated "?" marks don't matter when types are compared.
  EXPECT_TRUE(same_type("decimal??", "decimal"));
  EXPECT_FALSE(same_type("decimal", "int"));
}

TEST(EditColumnPieces, CollectsLiteralPathLoadsInWalkOrder) {
  // Two loads are expected to be left out: load(p), whose path is a name even though p holds a
  // literal, and the "d.csv" load, whose second argument is a name. The load nested inside the
  // latter is still found.
  const std::string src =
      "let a = load(\"a.csv\")\nload(\"b.csv\", \"x:int, ..\") |> filter(true)\nlet p = \"c.csv\"\nload(p)\n"
      "load(\"d.csv\", p, load(\"e.csv\"))\n";
  std::vector<LoadCall> loads;
  for (const syntax::Statement& s : syntax::parse_script(src)) {
    // Both statement kinds used in the source need their own branch, as a load may stand alone or
    // be the value of a let.
    if (const auto* e = s.get<syntax::Statement::Expr>()) collect_loads(*e->expr, loads);
    if (const auto* let = s.get<syntax::Statement::Let>()) collect_loads(*let->value, loads);
  }
  std::string got;
  for (const LoadCall& l : loads) got += l.path + (l.schema ? "[" + *l.schema + "]" : "") + " ";
  EXPECT_EQ(got, "a.csv b.csv[x:int, ..] e.csv ");
  // path_start is an offset into the source that points at the opening quote, here 13, right after
  // "let a = load(".
  EXPECT_EQ(src.substr(loads[0].path_start, 7), "\"a.csv\"");
}

}  // namespace
}  // namespace zelk::workspace::edit
