// Tables built from editor state, 100,000 rows a column: a tonnage column,
// whose cells are read directly, and a duration column, whose cells go
// through the tokenizer and the literal decoder (the type has no cast from
// text).
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include <fmt/format.h>

#include "engine/schema/table_builder.h"

namespace {

using zelk::table_workbench::ColumnSpec;
using zelk::table_workbench::TableEditorState;

constexpr int kRows = 100'000;

TableEditorState one_column(std::string type, std::string (*cell)(int)) {
  TableEditorState state;
  state.schema.push_back(ColumnSpec{"c", std::move(type), {}});
  state.rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) state.rows.push_back({cell(i)});
  return state;
}

void run_build(benchmark::State& state, const TableEditorState& editor_state) {
  for (auto _ : state) {
    auto built = zelk::table_workbench::table_from_editor_state(editor_state);
    if (!std::holds_alternative<zelk::values::Table>(built)) state.SkipWithError("the build failed");
    benchmark::DoNotOptimize(built);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BuildTonnageColumn(benchmark::State& state) {
  static const TableEditorState tonnage =
      one_column("tonnage", [](int i) { return fmt::format("{}.{:03} t", i % 5000, i % 1000); });
  run_build(state, tonnage);
}

void BM_BuildDurationColumn(benchmark::State& state) {
  static const TableEditorState duration =
      one_column("duration", [](int i) { return fmt::format("{}h {}min", i % 24, i % 60); });
  run_build(state, duration);
}

}  // namespace

BENCHMARK(BM_BuildTonnageColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDurationColumn)->Unit(benchmark::kMillisecond);
