// A value handed to a call held alone grows in place through a parameter
// the body reads once: the call's result is the very array, text or table
// it was given, grown, not a copy. A body that reads the parameter twice,
// or keeps it in a closure, copies it, and a value another holds too is
// never changed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/run_pass.h"
#include "engine/fast_path/limits.h"
#include "engine/runtime/evaluation.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

constexpr std::string_view kFunctions =
    "fn push(a: array{int}, x: int) -> array{int} = extend(a, x)\n"
    "fn add(t: text, i: int) -> text = concat(t, \"ab\")\n"
    "fn add_twice(t: text, i: int) -> text = add(add(t, i), i)\n"
    "fn add_line(t: text, i: int) -> text do\n"
    "  let line = concat(i::TEXT, \";\")\n"
    "  concat(t, line)\n"
    "end\n"
    "fn add_row(t: table{id: int, name: text}, i: int) -> table{id: int, name: text} = append(t, i, \"ab\")\n"
    "fn either(a: array{int}, x: int) -> array{int} = if x > 1000 then a else extend(a, x)\n"
    "fn twice(a: array{int}, x: int) -> array{int} = if len(a) > x then extend(a, x) else a\n"
    "fn kept(a: array{int}, x: int) -> array{int} do\n"
    "  let size = |n: int| len(a) + n\n"
    "  extend(a, size(x))\n"
    "end\n";

struct Made {
  Evaluated run;
  FunctionSpecRef get(const std::string& name) const {
    if (FunctionSpecRef entry = run.functions.get(name)) return entry;
    return run.variables.at(name).as_function().spec;
  }
};

Made made() {
  return {run_script_with(std::string(kFunctions) +
                              "let close_push = |a: array{int}, x: int| extend(a, x)\n"
                              "let close_add = |t: text, i: int| concat(t, i::TEXT)\n1",
                          {}, default_functions(), nullptr)};
}

Value call(const Made& functions, const std::string& name, Value first, int64_t second) {
  std::vector<Value> args{std::move(first), Value::integer(second)};
  return functions.get(name)->implementation.eager_body()(args);
}

Value ints(size_t count) {
  std::vector<Value> values;
  for (size_t i = 0; i < count; ++i) values.push_back(Value::integer(static_cast<int64_t>(i)));
  return Value::array(values::Array::make(std::move(values), Type::flat("int")));
}

TEST(HandedArguments, AValueHeldAloneGrowsInPlace) {
  const Made functions = made();
  for (const char* name : {"push", "close_push", "either"}) {
    Value start = ints(100);
    const values::Array* box = &start.as_array();
    const Value grown = call(functions, name, std::move(start), 7);
    EXPECT_EQ(&grown.as_array(), box) << name;
    EXPECT_EQ(grown.as_array().values.size(), 101u) << name;
  }
  // A text long enough that the fast path leaves its growth to the
  // evaluator, through one call and through a call that makes another.
  for (const char* name : {"add", "add_twice", "add_line", "close_add"}) {
    Value start = Value::text(std::string(kGrownTextBytes, 'x'));
    const std::string* box = start.growable_text();
    ASSERT_TRUE(box);
    Value grown = call(functions, name, std::move(start), 7);
    EXPECT_EQ(grown.growable_text(), box) << name;
    EXPECT_TRUE(grown.as_text().starts_with(std::string(kGrownTextBytes, 'x'))) << name;
  }
  Value table = run_script_with("table(\"id: int, name: text\")", {}, default_functions(), nullptr).value;
  const values::Table* box = &table.as_table();
  const Value grown = call(functions, "add_row", std::move(table), 7);
  EXPECT_EQ(&grown.as_table(), box);
}

TEST(HandedArguments, AParameterReadTwiceOrKeptIsCopied) {
  const Made functions = made();
  for (const char* name : {"twice", "kept"}) {
    Value start = ints(100);
    const values::Array* box = &start.as_array();
    const Value grown = call(functions, name, std::move(start), 7);
    EXPECT_NE(&grown.as_array(), box) << name;
    EXPECT_EQ(grown.as_array().values.size(), 101u) << name;
  }
  // A value the caller still holds is never changed.
  for (const char* name : {"push", "close_push", "either", "twice", "kept"}) {
    const Value start = ints(100);
    const Value grown = call(functions, name, start, 7);
    EXPECT_EQ(start.as_array().values.size(), 100u) << name;
    EXPECT_EQ(grown.as_array().values.size(), 101u) << name;
  }
}

}  // namespace
}  // namespace zelk::eval
