// Whether a fold's step reads its accumulator at most once: only then may
// the fold hand the cell over to that read. A step said to read it once
// that reads it again would see it gone.
#include <gtest/gtest.h>

#include <string>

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
}

}  // namespace
}  // namespace zelk::eval
