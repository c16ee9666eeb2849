// The grid's row windows: a window of 2,000 rows from a 10,000,000-row table
// (the aim is well under 5 ms), and the first window of a styled table,
// which computes the styles of all its rows once.
#include <benchmark/benchmark.h>

#include "engine/values/collection.h"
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

}  // namespace
