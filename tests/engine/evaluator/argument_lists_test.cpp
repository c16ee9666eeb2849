// A built-in's arguments are gathered into a list the evaluator reuses from
// call to call. Each call must start from an empty list of its own, even
// when calls nest, a body takes the list away or an argument fails, and the
// list must let its values go when the call ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/evaluator/run_pass.h"
#include "engine/runtime/function_spec.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

using Calls = std::vector<std::vector<int64_t>>;

ResultTypeFn int_result() {
  return [](const std::vector<Type>&, const syntax::Call&) { return Type::flat("int"); };
}

// probe(...) notes the ints it was given and gives their sum; grab(...) does
// the same after moving the whole list away; ignore(...) gives 0.
Environment recording_env(std::shared_ptr<Calls> calls) {
  Environment env{{}, default_functions()};
  auto record = [calls](const std::vector<Value>& args) {
    std::vector<int64_t> ints;
    int64_t sum = 0;
    for (const Value& v : args) {
      ints.push_back(v.as_int());
      sum += v.as_int();
    }
    calls->push_back(std::move(ints));
    return Value::integer(sum);
  };
  env.functions.insert("probe", share(FunctionSpec::new_eager(
                                    "probe", 0, std::nullopt, int_result(),
                                    [record](std::vector<Value>& args) { return record(args); })));
  env.functions.insert("grab", share(FunctionSpec::new_eager("grab", 0, std::nullopt, int_result(),
                                                             [record](std::vector<Value>& args) {
                                                               const std::vector<Value> taken = std::move(args);
                                                               return record(taken);
                                                             })));
  env.functions.insert("ignore", share(FunctionSpec::new_eager("ignore", 0, std::nullopt, int_result(),
                                                               [](std::vector<Value>&) { return Value::integer(0); })));
  return env;
}

Value run(const std::string& text, const Environment& env) {
  return run_script_with(text, env.variables, env.functions, nullptr).value;
}

TEST(ArgumentLists, EachCallSeesOnlyItsOwnArguments) {
  struct Case {
    const char* text;
    int64_t result;
    Calls calls;
  };
  const Case cases[] = {
      {"probe(1, probe(2, 3), 4)", 10, {{2, 3}, {1, 5, 4}}},
      {"probe(probe(probe(1)), 2)", 3, {{1}, {1}, {1, 2}}},
      {"probe(1) + probe(2, 3)", 6, {{1}, {2, 3}}},
      // A body that keeps the list leaves none behind for the next call.
      {"grab(1, 2) + probe(3)", 6, {{1, 2}, {3}}},
      {"grab(probe(1), grab(2, 3)) + probe(4)", 10, {{1}, {2, 3}, {1, 5}, {4}}},
      // A list grown past what is kept, then a small one.
      {"probe(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20) + probe(5)", 215,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {5}}},
      // Through a user function, whose call binds and then runs built-ins.
      {"fn twice(x: int) -> int = probe(x, x)\nprobe(twice(probe(2)), 1)", 5, {{2}, {2, 2}, {4, 1}}},
  };
  for (const Case& c : cases) {
    auto calls = std::make_shared<Calls>();
    const Environment env = recording_env(calls);
    for (int round = 0; round < 2; ++round) {
      calls->clear();
      EXPECT_EQ(run(c.text, env).as_int(), c.result) << c.text;
      EXPECT_EQ(*calls, c.calls) << c.text;
    }
  }
}

TEST(ArgumentLists, AFailedArgumentLeavesNothingForTheNextCall) {
  auto calls = std::make_shared<Calls>();
  const Environment env = recording_env(calls);
  EXPECT_THROW(run("probe(1, 2, probe(3, at([1], 5)))", env), ExpressionError);
  EXPECT_TRUE(calls->empty());
  EXPECT_EQ(run("probe(7)", env).as_int(), 7);
  EXPECT_EQ(*calls, (Calls{{7}}));
}

TEST(ArgumentLists, ACallLetsItsArgumentsGo) {
  auto calls = std::make_shared<Calls>();
  Environment env = recording_env(calls);
  // fresh() makes a value of its own, so the argument list holds the only
  // reference to it while ignore() runs.
  const FunctionSpecRef held = env.functions.get("ignore");
  env.functions.insert("fresh", share(FunctionSpec::new_eager(
                                    "fresh", 0, 0, int_result(), [held](std::vector<Value>&) {
                                      return Value::function(values::FunctionValue{Type::flat("int"), held});
                                    })));
  const long before = held.use_count();
  EXPECT_EQ(run("ignore(fresh(), fresh())", env).as_int(), 0);
  EXPECT_EQ(held.use_count(), before);
}

}  // namespace
}  // namespace zelk::eval
