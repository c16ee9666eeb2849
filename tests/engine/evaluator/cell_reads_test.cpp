// Whether a fold's step reads its accumulator at most once: only then may
// the fold hand the cell over to that read. A step said to read it once
// that reads it again would see it gone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/run_pass.h"
#include "engine/parser/parser.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {
namespace {

constexpr size_t kAccumulator = 0;

bool once(const std::string& step, const Variables& variables = {}) {
  const Environment env{variables, default_functions()};
  return reads_cell_once(*syntax::parse(step), *RowKeys::accumulator_and_element(), kAccumulator, env);
}

TEST(CellReads, AStepReadingTheAccumulatorOnceOnEachPath) {
  const char* steps[] = {
      "concat([acc], \"ab\")",
      "concat([ACC], [_]::TEXT)",
      "extend([acc], [_])",
      "append([acc], [_], \"x\")",
      "concat_rows([acc], table(column(\"id\", [_])))",
      "if [_] > 0 then concat([acc], \"a\") else [acc]",
      "match [_] { 1 => concat([acc], \"a\"), _ => [acc] }",
      "len([acc]) + [_]",
      "concat(\"x\", [_]::TEXT)",
  };
  for (const char* step : steps) EXPECT_TRUE(once(step)) << step;
}

TEST(CellReads, AStepThatMayReadTheAccumulatorAgain) {
  const char* steps[] = {
      "concat([acc], [acc])",
      "concat([acc], \"x\") catch [acc]",
      "if len([acc]) > 3 then [acc] else \"x\"",
      "match [acc] { \"a\" => [acc], _ => \"b\" }",
      // Read by a closure, which may run any number of times, or in the
      // rows of another call, even where that call reads this row.
      "len(|s: text| concat([acc], s))",
      "reduce(range(0, 3), [acc], concat([acc], \"y\"))",
      "count(array(1), [acc])",
      // A call of the cell's own name looks the cell up.
      "acc([_])",
  };
  for (const char* step : steps) EXPECT_FALSE(once(step)) << step;
}

TEST(CellReads, ACallAVariableMayTakeOverIsNoSureRead) {
  Variables variables;
  variables.insert_or_assign("concat", Value::integer(1));
  EXPECT_FALSE(once("concat([acc], \"ab\")", variables));
  EXPECT_FALSE(once("concat([acc], \"ab\") catch err do\n  let concat = err\n  \"x\"\nend"));
}

// A step calling a closure held in a variable hands it each argument once,
// as a call of a user function does.
TEST(CellReads, AClosureHeldInAVariableTakesEachArgumentOnce) {
  const Evaluated made =
      run_script_with("let push = |a: text, x: int| concat(a, x::TEXT)\n1", {}, default_functions(), nullptr);
  EXPECT_TRUE(once("push([acc], [_])", made.variables));
  EXPECT_FALSE(once("push([acc], len([acc]))", made.variables));
}

// Whether the body of fn f(a, b, n) (an expression, or a do block) reads
// the parameter once.
bool read_once(const std::string& body, std::string_view name) {
  const std::string declaration = "fn f(a: int, b: int, n: int) -> int " + (body.starts_with("do") ? body : "= " + body);
  const std::vector<syntax::Statement> statements = syntax::parse_script(declaration);
  Variables parameters;
  for (const char* parameter : {"a", "b", "n"}) parameters.insert_or_assign(parameter, Value::blank());
  return reads_variable_once(*statements.at(0).as<syntax::FnDef>().body, name,
                             Environment{parameters, default_functions()});
}

// A function's body reading its parameter once hands the value over to
// that read; one that may read it twice, keep it in a closure, call it or
// read it in the rows of another call keeps it bound for every read.
TEST(CellReads, ABodyReadingAParameterOnce) {
  const char* once_bodies[] = {
      "extend(a, n)",
      "concat(a, \"ab\")",
      "append(a, n, \"x\")",
      "if n > 0 then extend(a, n) else a",
      "match n { 0 => a, _ => extend(a, n) }",
      "len(a) + n",
      "do\n  let m = n * 2\n  extend(a, m)\nend",
      "concat(b, \"x\")",
  };
  for (const char* body : once_bodies) EXPECT_TRUE(read_once(body, "a")) << body;
  const char* many_bodies[] = {
      "concat(a, a)",
      "extend(a, len(a))",
      "if len(a) > 3 then a else extend(a, n)",
      "do\n  let b = a\n  concat(a, b)\nend",
      "len(|x: int| len(a) + x)",
      "map(b, len(a) + [_])",
      "a(n)",
      "concat(a, \"x\") catch a",
  };
  for (const char* body : many_bodies) EXPECT_FALSE(read_once(body, "a")) << body;
}

// A step reading the accumulator only through its fields, the field
// `items` at most once on each path, may have that field handed over; one
// that may read the field again, or read the struct whole (a field taken
// before would be missing from it), may not. The same for a parameter.
TEST(CellReads, AFieldReadOnceAndTheStructOnlyThroughItsFields) {
  const auto field_once = [](const std::string& step) {
    const Environment env{{}, default_functions()};
    return reads_cell_field_once(*syntax::parse(step), *RowKeys::accumulator_and_element(), kAccumulator, "items",
                                 env);
  };
  const char* once_steps[] = {
      "Acc { items: extend([acc]::items, [_]), n: [acc]::n + 1 }",
      "Acc { n: [acc]::n + len([acc]::names), items: extend([acc]::Items, [_]) }",
      "if [acc]::n > 3 then Acc { items: [acc]::items, n: 0 } else Acc { items: extend([acc]::items, [_]), n: 1 }",
      "Acc { items: array(0), n: [acc]::n }",
  };
  for (const char* step : once_steps) EXPECT_TRUE(field_once(step)) << step;
  const char* many_steps[] = {
      "Acc { items: extend([acc]::items, [_]), n: len([acc]::items) }",
      "if [acc]::n > 3 then [acc] else Acc { items: extend([acc]::items, [_]), n: 1 }",
      "Acc { items: extend([acc]::items, [_]), n: size([acc]) }",
      "Acc { items: extend([acc]::items, [_]), n: len([acc]::TEXT) }",
      "Acc { items: extend([acc]::items, [_]), n: len(|x: int| [acc]::n + x) }",
      "Acc { items: extend([acc]::items, [_]) catch [acc]::items, n: 0 }",
      "Acc { items: extend([acc]::items, [_]), n: [acc]::size() }",
  };
  for (const char* step : many_steps) EXPECT_FALSE(field_once(step)) << step;

  const std::vector<syntax::Statement> statements =
      syntax::parse_script("fn f(a: Acc, x: int) -> Acc = Acc { items: extend(a::items, x), n: a::n + 1 }");
  Variables parameters;
  for (const char* parameter : {"a", "x"}) parameters.insert_or_assign(parameter, Value::blank());
  const Environment env{parameters, default_functions()};
  const syntax::Node& body = *statements.at(0).as<syntax::FnDef>().body;
  EXPECT_TRUE(reads_variable_field_once(body, "a", "items", env));
  EXPECT_TRUE(reads_variable_field_once(body, "a", "n", env));
  EXPECT_FALSE(reads_variable_once(body, "a", env));
  // A read of a field on one path and of the whole on another.
  const std::vector<syntax::Statement> either = syntax::parse_script(
      "fn f(a: Acc, x: int) -> Acc = if x > 0 then Acc { items: extend(a::items, x), n: 1 } else a");
  EXPECT_FALSE(reads_variable_field_once(*either.at(0).as<syntax::FnDef>().body, "a", "items", env));
}

TEST(CellReads, ACopyOfARowMapHandsNothingOver) {
  RowMap row = RowMap::accumulator_and_element(Value::text("a text longer than the inline texts"), Value::integer(1));
  row.hand_over(kAccumulator);
  const RowMap copy = row;
  EXPECT_EQ(copy.read(kAccumulator).as_text(), "a text longer than the inline texts");
  EXPECT_EQ(copy.read(kAccumulator).as_text(), "a text longer than the inline texts");
  const Value taken = row.read(kAccumulator);
  EXPECT_TRUE(taken.held_alone() == false);  // the copy still holds it
  EXPECT_TRUE(row.cell(kAccumulator).is_blank());
  EXPECT_EQ(row.read(1).as_int(), 1);
  EXPECT_EQ(row.read(1).as_int(), 1);
  const std::vector<std::string> fields{"items"};
  row.hand_over_fields(kAccumulator, fields);
  EXPECT_TRUE(row.handed_field(kAccumulator, "items"));
  EXPECT_FALSE(row.handed_field(kAccumulator, "n"));
  EXPECT_FALSE(RowMap(row).hands_fields_over());
}

}  // namespace
}  // namespace zelk::eval
