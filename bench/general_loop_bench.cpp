// Loops through the general evaluator, the fast path kept out of them
// (EvaluatorOnly): names, row names and call sites looked up once per
// element, built-ins called on arguments the evaluator holds. The figures
// to watch are the time and the allocations per element; the row map is
// made once per call, so it is one expression evaluation each. Last, a
// recursion the fast path gives up on, with the fast path and without.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "allocation_counter.h"
#include "engine/evaluator/run_pass.h"
#include "engine/runtime/fast_path.h"
#include "engine/values/collection.h"
#include "engine/values/decimal.h"

namespace {

using namespace zelk::eval;

constexpr int kElements = 1'000'000;

Value decimal_array(int offset) {
  std::vector<Value> cells;
  cells.reserve(kElements);
  for (int i = 0; i < kElements; ++i)
    cells.push_back(Value::decimal(*zelk::values::Decimal::from_mantissa_scale(((i + offset) % 10'000) * 7, 2)));
  return Value::array(zelk::values::Array::make(std::move(cells), Type::flat("decimal")));
}

Variables loop_variables() {
  std::vector<Value> idx;
  std::vector<Value> xs;
  idx.reserve(kElements);
  xs.reserve(kElements);
  for (int i = 0; i < kElements; ++i) {
    idx.push_back(Value::integer(i));
    xs.push_back(Value::integer(i));
  }
  Variables variables;
  variables.insert_or_assign("idx", Value::array(zelk::values::Array::make(std::move(idx), Type::flat("int"))));
  variables.insert_or_assign("xs", Value::array(zelk::values::Array::make(std::move(xs), Type::flat("int"))));
  variables.insert_or_assign("a", decimal_array(0));
  variables.insert_or_assign("b", decimal_array(37));
  return variables;
}

void run_script(benchmark::State& state, const char* script, bool evaluator_only = true, int elements = kElements) {
  const Variables variables = loop_variables();
  const FunctionTable functions = default_functions();
  std::optional<EvaluatorOnly> on_the_evaluator;
  if (evaluator_only) on_the_evaluator.emplace();
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(run_script_with(script, variables, functions, nullptr));
    } catch (const ExpressionError& e) {
      state.SkipWithError(e.message.c_str());
      return;
    }
  }
  meter.report(state, "allocs/element", static_cast<double>(state.iterations()) * elements);
  state.SetItemsProcessed(state.iterations() * elements);
}

// a[i] - b[i] through at, with abs around it.
void BM_GeneralLoopAtAbs(benchmark::State& state) {
  run_script(state, "reduce(idx, 0.00, [acc] + abs(at(a, [_]) - at(b, [_])))");
}
BENCHMARK(BM_GeneralLoopAtAbs)->Unit(benchmark::kMillisecond);

// A closure held in a variable, reading two captured variables, called per
// element.
void BM_GeneralLoopClosure(benchmark::State& state) {
  run_script(state,
             "let k = 3\n"
             "let m = 5\n"
             "let f = |x: int| x * k + m\n"
             "reduce(xs, 0, [acc] + f([_]))");
}
BENCHMARK(BM_GeneralLoopClosure)->Unit(benchmark::kMillisecond);

// Each int turned into text (with its thousands separators), joined and
// measured: a postfix cast and two text built-ins an element.
void BM_GeneralLoopText(benchmark::State& state) {
  run_script(state, "reduce(idx, 0, [acc] + len(concat(\"id-\", [_]::TEXT)))");
}
BENCHMARK(BM_GeneralLoopText)->Unit(benchmark::kMillisecond);

// The same texts kept: an array of 1,000,000 short texts.
void BM_GeneralLoopTextMap(benchmark::State& state) { run_script(state, "map(xs, concat(\"id-\", [_]::TEXT))"); }
BENCHMARK(BM_GeneralLoopTextMap)->Unit(benchmark::kMillisecond);

// A recursion 900 deep whose bottom level gives the fast path up (a
// decimal past 63 bits), beside the same recursion on the evaluator alone:
// the fast path's worst input, which it is held to (an element is a level
// here).
constexpr int kGiveUpDepth = 900;
constexpr const char* kGiveUpRecursion =
    "fn total(n: int, t: text) -> decimal = if n == 0 then 0.0000000000000000001 else len(replace(t, \"a\", \"b\")) + "
    "total(n - 1, t)\n"
    "total(900, \"banana\")";
void BM_GiveUpRecursionFastPathFirst(benchmark::State& state) {
  run_script(state, kGiveUpRecursion, false, kGiveUpDepth);
}
BENCHMARK(BM_GiveUpRecursionFastPathFirst)->Unit(benchmark::kMillisecond);
void BM_GiveUpRecursionEvaluatorOnly(benchmark::State& state) {
  run_script(state, kGiveUpRecursion, true, kGiveUpDepth);
}
BENCHMARK(BM_GiveUpRecursionEvaluatorOnly)->Unit(benchmark::kMillisecond);

}  // namespace
