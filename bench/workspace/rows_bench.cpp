// The grid's row windows: a window of 2,000 rows from a 10,000,000-row table
// (the aim is well under 5 ms), and the first window of a styled table,
// which works out the figures of its styled column once (a bar's largest
// magnitude) and the styles of its own rows, with one rule and with 1,024
// (on one column, or one on each). Then a sheet of a few kilobytes whose
// every cell names one long text (xlsx: 200 rows of 100
// columns naming a shared string of 32 KiB; ods: one row of 16,384 columns,
// one cell of 64 KiB repeated): the size of the grid's first page as JSON (answer_mb)
// and of the table as print writes it (print_mb), each with the rise of
// the resident high-water mark while it is made (rows_peak_mb,
// print_peak_mb).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include <fmt/format.h>

#include "engine/values/collection.h"
#include "files/readers/zip_writer.h"
#include "files/terminal_tables/render_table.h"
#include "process_memory.h"
#include "workspace/lib/workspace.h"

namespace {

using zelk::values::Table;
using zelk::values::Type;
using zelk::values::Value;

Table numbers(size_t rows) {
  std::vector<Value> ints, texts;
  ints.reserve(rows);
  texts.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    ints.push_back(Value::integer(static_cast<int64_t>(i)));
    texts.push_back(Value::text(i % 2 ? "north" : "south"));
  }
  return Table::make({{"n", Type::flat("int")}, {"region", Type::flat("text")}},
                     std::vector<std::vector<Value>>{std::move(ints), std::move(texts)});
}

void BM_RowsWindowOfHugeTable(benchmark::State& state) {
  auto ws = zelk::workspace::Workspace::open(".");
  ws.tables.emplace(1, numbers(10'000'000));
  uint64_t start = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ws.rows(1, start, 2000));
    start = (start + 2000) % 9'000'000;
  }
}
BENCHMARK(BM_RowsWindowOfHugeTable)->Unit(benchmark::kMillisecond);

void BM_RowsFirstWindowOfStyledTable(benchmark::State& state) {
  Table t = numbers(1'000'000);
  t.rules.items.push_back({{}, std::string("n"), zelk::values::Bars{zelk::values::Color{31, 119, 180, 255}}});
  for (auto _ : state) {
    auto ws = zelk::workspace::Workspace::open(".");
    ws.tables.emplace(1, t);
    benchmark::DoNotOptimize(ws.rows(1, 0, 200));
  }
}
BENCHMARK(BM_RowsFirstWindowOfStyledTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The grid's first page (200 rows of the first 32 columns) of a table of
// 1,000,000 rows carrying 1,024 bar rules: all on one column, or one on
// each of 1,024 columns. Each column's figures take one pass over it, made
// for the columns a window shows.
void BM_RowsFirstPageOfManyBars(benchmark::State& state, bool spread) {
  constexpr size_t kRows = 1'000'000;
  constexpr size_t kRules = 1024;
  const size_t width = spread ? kRules : 1;
  std::vector<Value> n;
  n.reserve(kRows);
  for (size_t i = 0; i < kRows; ++i) n.push_back(Value::integer(static_cast<int64_t>(i % 1000)));
  // The columns share one store.
  const Table one = Table::make({{"c0", Type::flat("int")}}, std::vector<std::vector<Value>>{std::move(n)});
  std::vector<zelk::values::SchemaEntry> schema;
  for (size_t c = 0; c < width; ++c) schema.emplace_back(fmt::format("c{}", c), Type::flat("int"));
  Table t = Table::make(std::move(schema), std::vector<zelk::values::ColumnStore>(width, one.columns.front()));
  for (size_t r = 0; r < kRules; ++r)
    t.rules.items.push_back(
        {{}, fmt::format("c{}", r % width), zelk::values::Bars{zelk::values::Color{31, 119, 180, 255}}});
  for (auto _ : state) {
    auto ws = zelk::workspace::Workspace::open(".");
    ws.tables.emplace(1, t);
    benchmark::DoNotOptimize(ws.rows(1, 0, 200, 0, 32));
  }
}
BENCHMARK_CAPTURE(BM_RowsFirstPageOfManyBars, one_column, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RowsFirstPageOfManyBars, a_column_each, true)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rise of the high-water mark while `make` runs, and what it made.
template <class Make>
std::pair<double, size_t> peak_and_size(Make make) {
  malloc_trim(0);
  zelk::bench::reset_peak();
  const double before = zelk::bench::status_mb("VmRSS");
  const size_t size = make();
  return {zelk::bench::status_mb("VmHWM") - before, size};
}

void BM_SharedTextSheet(benchmark::State& state, bool ods) {
  namespace fs = std::filesystem;
  using namespace zelk::tabular::testing_support;
  const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-rows-bench-{}", getpid());
  fs::create_directories(folder);
  const std::string text((ods ? 64 : 32) * 1024, 's');
  const std::string file = ods ? "repeated.ods" : "shared.xlsx";
  write_zip((folder / file).string(), ods ? ods_of_one_repeated_text(16'384, text) : xlsx_of_one_shared_text(200, 100, text));
  auto ws = zelk::workspace::Workspace::open(folder);
  const auto run = ws.run(fmt::format("load(\"{}\")", (folder / file).string()));
  if (!run.table) {
    state.SkipWithError("the load failed");
    return;
  }
  for (auto _ : state) {
    const auto [rows_mb, answer] =
        peak_and_size([&] { return zelk::workspace::to_json(ws.rows(run.table->id, 0, 200)).dump().size(); });
    const auto [print_mb, printed] =
        peak_and_size([&] { return zelk::cli_style::render_table(ws.tables.at(run.table->id), false).size(); });
    state.counters["answer_mb"] = static_cast<double>(answer) / 1e6;
    state.counters["rows_peak_mb"] = rows_mb;
    state.counters["print_mb"] = static_cast<double>(printed) / 1e6;
    state.counters["print_peak_mb"] = print_mb;
  }
  state.counters["file_kb"] = static_cast<double>(fs::file_size(folder / file)) / 1e3;
  fs::remove_all(folder);
}
BENCHMARK_CAPTURE(BM_SharedTextSheet, xlsx, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SharedTextSheet, ods, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
