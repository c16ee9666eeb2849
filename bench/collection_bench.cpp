// Collection built-ins at scale: integer ranges up to their limit of ten
// million elements, and sum and avg over a column of a million cells, both
// as bodies and as script calls of a variable (where the evaluator drops the
// blank cells before the body runs). The loops resolve no operator per
// element.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "allocation_counter.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/aggregates/aggregate.h"
#include "engine/functions/collections/range.h"
#include "engine/values/collection.h"

namespace {

using namespace zelk::eval;
using zelk::values::Decimal;

void BM_Range(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::vector<Value> args{Value::integer(0), Value::integer(n)};
    benchmark::DoNotOptimize(range_impl(args));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Range)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// The same through a script, check pass and evaluator included.
void BM_RangeScript(benchmark::State& state) {
  const std::string script = fmt::format("range(0, {})", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(run_script_with(script, {}, default_functions(), nullptr));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RangeScript)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

constexpr int kCells = 1'000'000;

// A column of a million cells: ints, or decimals with two places, with a
// blank every hundredth cell when asked.
Value million_cells(bool decimals, bool blanks) {
  std::vector<Value> cells;
  cells.reserve(kCells);
  for (int i = 0; i < kCells; ++i) {
    if (blanks && i % 100 == 0) {
      cells.push_back(Value::blank());
    } else if (decimals) {
      cells.push_back(Value::decimal(*Decimal::from_mantissa_scale(i * 7 + 25, 2)));
    } else {
      cells.push_back(Value::integer(i));
    }
  }
  Type element = Type::flat(decimals ? "decimal" : "int");
  if (blanks) element = Type::union_of({element, Type::flat("blank")});
  return Value::column(zelk::values::Column::make("c", std::move(cells), std::move(element)));
}

// Arguments: 0 sum / 1 avg, 0 ints / 1 decimals.
void BM_AggregateBody(benchmark::State& state) {
  const Value column = million_cells(state.range(1) == 1, false);
  const bool avg = state.range(0) == 1;
  zelk::bench::AllocationMeter meter;
  for (auto _ : state) {
    std::vector<Value> args{column};
    benchmark::DoNotOptimize(avg ? avg_impl(args) : sum_impl(args));
  }
  meter.report(state, "allocs/call", static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_AggregateBody)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"avg", "decimal"})->Unit(benchmark::kMillisecond);

// sum(c) and avg(c) of a variable holding a column with blank cells.
void BM_AggregateScript(benchmark::State& state) {
  Variables variables{{"c", million_cells(true, true)}};
  const std::string script = state.range(0) == 1 ? "avg(c)" : "sum(c)";
  for (auto _ : state) benchmark::DoNotOptimize(run_script_with(script, variables, default_functions(), nullptr));
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_AggregateScript)->Arg(0)->Arg(1)->ArgName("avg")->Unit(benchmark::kMillisecond);

}  // namespace
