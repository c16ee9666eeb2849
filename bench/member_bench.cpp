// Member access and casts evaluated once per row, the way a row expression
// runs them: a duration counted in hours, text parsed as an int, and a
// struct field read.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/run_pass.h"
#include "engine/parser/parser.h"

namespace {

using namespace zelk::eval;
using zelk::values::Duration;
using zelk::values::DurationUnit;
using zelk::values::StructValue;

constexpr int kRows = 100'000;

// Parsing and building the rows happen before the timed loop, so the clock covers evaluation
// alone. All rows share one key list, and cells must therefore return exactly one value for each
// row, the one under v. Counting rows as items makes the reported rate one per row rather than one
// per pass.
void run_rows(benchmark::State& state, const char* expression, std::vector<Value> (*cells)(int)) {
  auto node = zelk::syntax::parse(expression);
  auto keys = std::make_shared<const RowKeys>(std::vector<std::string>{"v"});
  std::vector<RowMap> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.emplace_back(keys, cells(i));
  Environment env{{}, default_functions()};
  for (auto _ : state) {
    // Keeps each result observable, so the optimizer cannot drop the evaluation.
    for (const RowMap& row : rows) benchmark::DoNotOptimize(evaluate_node(*node, env, &row));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void BM_RowDurationInHours(benchmark::State& state) {
  run_rows(state, "[v]::HOUR::DECIMAL", [](int i) {
    // The cast comes first so that the product is computed in i128. Row 0 is a zero duration and
    // every later row differs from the one before.
    return std::vector<Value>{Value::duration(Duration{0, zelk::values::i128(i) * 60'000'000'000, DurationUnit::Minute})};
  });
}
BENCHMARK(BM_RowDurationInHours)->Unit(benchmark::kMillisecond);

void BM_RowTextToInt(benchmark::State& state) {
  // Texts run from "0" to "99999", so parsing sees one to five digits.
  run_rows(state, "[v]::INT", [](int i) { return std::vector<Value>{Value::text(std::to_string(i))}; });
}
BENCHMARK(BM_RowTextToInt)->Unit(benchmark::kMillisecond);

void BM_RowStructField(benchmark::State& state) {
  run_rows(state, "[v]::total", [](int i) {
    return std::vector<Value>{Value::struct_value(StructValue{"Order", {{"id", Value::integer(i)}, {"total", Value::integer(i)}}})};
  });
}
BENCHMARK(BM_RowStructField)->Unit(benchmark::kMillisecond);

}  // namespace
