// color::highlight runs its predicate on every row when the rule is made:
// a million rows through highlight beside filter with the same row
// expression (the same per-row evaluation, plus the table it builds), and
// the painting of the highlighted table's cells, which runs the predicate
// once more per row through the hash-map row the painters hand it.
#include <benchmark/benchmark.h>

#include "engine/evaluator/run_pass.h"
#include "engine/values/cell_styles.h"
#include "engine/values/collection.h"

namespace {

using namespace zelk::eval;
using zelk::values::Table;

constexpr int kRows = 1'000'000;

Variables million_rows() {
  std::vector<Value> ids, amounts;
  ids.reserve(kRows);
  amounts.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    ids.push_back(Value::integer(i));
    amounts.push_back(Value::integer(i % 1000));
  }
  Table table = Table::make({{"id", Type::flat("int")}, {"amount", Type::flat("int")}},
                            std::vector<std::vector<Value>>{std::move(ids), std::move(amounts)});
  Variables variables;
  variables.insert_or_assign("t", Value::table(std::move(table)));
  return variables;
}

void run_script(benchmark::State& state, const char* script) {
  const Variables variables = million_rows();
  const FunctionTable functions = default_functions();
  for (auto _ : state) benchmark::DoNotOptimize(run_script_with(script, variables, functions, nullptr));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_HighlightMillionRows(benchmark::State& state) {
  run_script(state, "import \"color\" as c\nc::highlight(t, \"amount\", [amount] > 500, c::named(\"tomato\"))");
}
BENCHMARK(BM_HighlightMillionRows)->Unit(benchmark::kMillisecond);

void BM_FilterMillionRows(benchmark::State& state) { run_script(state, "filter(t, [amount] > 500)"); }
BENCHMARK(BM_FilterMillionRows)->Unit(benchmark::kMillisecond);

void BM_PaintHighlightMillionRows(benchmark::State& state) {
  const Evaluated styled = run_script_with(
      "import \"color\" as c\nc::highlight(t, \"amount\", [amount] > 500, c::named(\"tomato\"))", million_rows(),
      default_functions(), nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(zelk::values::cell_styles(styled.value.as_table()));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PaintHighlightMillionRows)->Unit(benchmark::kMillisecond);

}  // namespace
