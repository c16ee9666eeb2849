// A fold hands its accumulator to a step that reads it once, so that the
// built-in the step passes it to holds it alone and may grow it in place (a
// value built one piece at a time then costs linear time). A step that may
// read it again, a fold that keeps every step, and a starting value a
// variable also holds get it shared: growing it then copies it, and what
// held it before never sees it change. The same for one field of a struct
// accumulator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/evaluator/run_pass.h"
#include "engine/runtime/function_spec.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

struct Notes {
  int calls = 0;
  int alone = 0;
};

Value ints(int64_t count) {
  std::vector<Value> cells;
  for (int64_t i = 0; i < count; ++i) cells.push_back(Value::integer(i));
  return Value::array(values::Array::make(std::move(cells), Type::flat("int")));
}

// keep(array) gives its array back and notes whether it was held alone:
// only then does making it writable leave it where it is (copy on write
// clones a shared one).
Environment keeping(const std::shared_ptr<Notes>& notes) {
  Variables variables;
  variables.insert_or_assign("xs", ints(100));
  variables.insert_or_assign("start", ints(3));
  Environment env{std::move(variables), default_functions()};
  env.functions.insert(
      "keep", share(FunctionSpec::new_eager(
                  "keep", 1, 1, [](const std::vector<Type>& args, const syntax::Call&) { return args[0]; },
                  [notes](std::vector<Value>& args) {
                    const values::Array* before = &args[0].as_array();
                    ++notes->calls;
                    if (&args[0].mutable_array() == before) ++notes->alone;
                    return std::move(args[0]);
                  })));
  return env;
}

TEST(FoldAccumulator, AStepReadingItOnceGetsItHeldAlone) {
  const struct {
    const char* script;
    int alone;  // of 100 steps
  } cases[] = {
      {"reduce(range(0, 100), array(0), keep([acc]))", 100},
      {"reduce(xs, array(0), keep([acc]))", 100},
      {"reduce(range(0, 100), array(0), if [_] % 2 == 0 then keep([acc]) else keep([acc]))", 100},
      // The variable still holds the starting array: the first step shares it.
      {"reduce(xs, start, keep([acc]))", 99},
      // Read again, or kept at every step: always shared.
      {"reduce(xs, array(0), if len([acc]) > 0 then keep([acc]) else [acc])", 0},
      {"len(scan(xs, array(0), keep([acc])))", 0},
  };
  for (const auto& c : cases) {
    const auto notes = std::make_shared<Notes>();
    const Environment env = keeping(notes);
    try {
      run_script_with(c.script, env.variables, env.functions, nullptr);
    } catch (const values::ExpressionError& e) {
      ADD_FAILURE() << c.script << ": " << e.message;
    }
    EXPECT_EQ(notes->calls, 100) << c.script;
    EXPECT_EQ(notes->alone, c.alone) << c.script;
  }
}

// A struct accumulator whose step reads it only through its fields, the
// grown one once, hands that field over: the struct made anew from it gets
// it held alone, inline, through a function, a closure or a function's do
// block. A field another holder shares, a field read twice, an accumulator
// read whole or kept at every step gets it shared.
TEST(FoldAccumulator, AFieldReadOnceGetsItHeldAlone) {
  const std::string declarations =
      "struct Acc { items: array{int}, n: int }\n"
      "fn step(a: Acc, x: int) -> Acc = Acc { items: keep(a::items), n: a::n + 1 }\n"
      "fn named(a: Acc, x: int) -> Acc do\n"
      "  let m = a::n + x\n"
      "  Acc { items: keep(a::items), n: m }\n"
      "end\n"
      "fn size(a: Acc) -> int = a::n\n"
      "fn whole(a: Acc, x: int) -> Acc = Acc { items: keep(a::items), n: size(a) }\n"
      "let close_step = |a: Acc, x: int| Acc { items: keep(a::items), n: a::n + 1 }\n"
      "let held = Acc { items: array(0), n: 0 }\n";
  const struct {
    const char* step;
    int alone;  // of 100 steps
  } cases[] = {
      {"reduce(xs, Acc { items: array(0), n: 0 }, Acc { items: keep([acc]::items), n: [acc]::n + 1 })", 100},
      {"reduce(range(0, 100), Acc { items: array(0), n: 0 }, Acc { n: [acc]::n + 1, items: keep([acc]::items) })",
       100},
      {"reduce(xs, Acc { items: array(0), n: 0 }, |acc, x| Acc { items: keep(acc::items), n: acc::n + x })", 100},
      {"reduce(xs, Acc { items: array(0), n: 0 }, step([acc], [_]))", 100},
      {"reduce(xs, Acc { items: array(0), n: 0 }, close_step([acc], [_]))", 100},
      {"reduce(xs, Acc { items: array(0), n: 0 }, named([acc], [_]))", 100},
      // A variable still holds the starting struct, or its array: the first
      // step shares it.
      {"reduce(xs, held, Acc { items: keep([acc]::items), n: [acc]::n + 1 })", 99},
      {"reduce(xs, Acc { items: start, n: 0 }, step([acc], [_]))", 99},
      // Read twice, read whole, or kept at every step: always shared.
      {"reduce(xs, held, Acc { items: keep([acc]::items), n: len([acc]::items) })", 0},
      {"reduce(xs, held, if [acc]::n > 1000 then [acc] else Acc { items: keep([acc]::items), n: [acc]::n + 1 })", 0},
      {"reduce(xs, held, Acc { items: keep([acc]::items), n: size([acc]) })", 0},
      {"reduce(xs, held, whole([acc], [_]))", 0},
      {"len(scan(xs, held, Acc { items: keep([acc]::items), n: [acc]::n + 1 }))", 0},
  };
  for (const auto& c : cases) {
    const auto notes = std::make_shared<Notes>();
    const Environment env = keeping(notes);
    const std::string script = declarations + c.step;
    try {
      run_script_with(script, env.variables, env.functions, nullptr);
    } catch (const values::ExpressionError& e) {
      ADD_FAILURE() << c.step << ": " << e.message;
    }
    EXPECT_EQ(notes->calls, 100) << c.step;
    EXPECT_EQ(notes->alone, c.alone) << c.step;
  }
}

}  // namespace
}  // namespace zelk::eval
