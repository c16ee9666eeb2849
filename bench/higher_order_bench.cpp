// map and reduce over a million ints through the evaluator, beside the same
// loops in CPython (timed by python3 itself, so its start-up is left out):
// the ratio of the two is the figure to watch. The row map is made once per
// call, so the per-element cost is one expression evaluation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/run_pass.h"
#include "engine/values/collection.h"

namespace {

using namespace zelk::eval;

constexpr int kElements = 1'000'000;

Variables million_ints() {
  std::vector<Value> cells;
  cells.reserve(kElements);
  for (int i = 0; i < kElements; ++i) cells.push_back(Value::integer(i));
  Variables variables;
  variables.insert_or_assign("xs", Value::array(zelk::values::Array::make(std::move(cells), Type::flat("int"))));
  return variables;
}

void run_script(benchmark::State& state, const char* script) {
  const Variables variables = million_ints();
  const FunctionTable functions = default_functions();
  for (auto _ : state) benchmark::DoNotOptimize(run_script_with(script, variables, functions, nullptr));
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_MapScript(benchmark::State& state) { run_script(state, "map(xs, [_] * 2)"); }
BENCHMARK(BM_MapScript)->Unit(benchmark::kMillisecond);

void BM_ReduceScript(benchmark::State& state) { run_script(state, "reduce(xs, 0, [acc] + [_])"); }
BENCHMARK(BM_ReduceScript)->Unit(benchmark::kMillisecond);

// The loop's own time in seconds as python3 measures it, or a negative
// number when python3 cannot be run.
double python_seconds(const std::string& loop) {
  const std::string command = fmt::format(
      "python3 -c 'import time\nxs = list(range({}))\nt = time.perf_counter()\n{}\nprint(time.perf_counter() - t)'",
      kElements, loop);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  return pclose(pipe) == 0 ? seconds : -1;
}

void run_python(benchmark::State& state, const std::string& loop) {
  for (auto _ : state) {
    const double seconds = python_seconds(loop);
    if (seconds < 0) {
      state.SkipWithError("python3 could not be run");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_MapPython(benchmark::State& state) { run_python(state, "out = []\nfor x in xs: out.append(x * 2)"); }
BENCHMARK(BM_MapPython)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReducePython(benchmark::State& state) { run_python(state, "acc = 0\nfor x in xs: acc = acc + x"); }
BENCHMARK(BM_ReducePython)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
