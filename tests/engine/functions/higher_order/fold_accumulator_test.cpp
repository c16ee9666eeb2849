// A fold hands its accumulator to a step that reads it once, so that the
// built-in the step passes it to holds it alone and may grow it in place (a
// value built one piece at a time then costs linear time). A step that may
// read it again, a fold that keeps every step, and a starting value a
// variable also holds get it shared: growing it then copies it, and what
// held it before never sees it change.
#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace zelk::eval
