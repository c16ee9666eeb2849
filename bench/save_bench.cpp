// Saving a 1,000,000-row table (id, region, day, qty, price) as delimited
// text, JSON lines, an xlsx workbook with two rules (a highlight that
// becomes a formula and data bars) and the workbench file: the time of one
// save and the peak resident memory it reaches (peak_mb, the high-water mark
// reset before each save) beside what the table itself holds (table_mb).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/parser/parser.h"
#include "files/functions/saving.h"
#include "process_memory.h"

namespace {

namespace fs = std::filesystem;
using namespace zelk::values;

constexpr int kRows = 1'000'000;

using zelk::bench::status_mb;

// Lets VmHWM start again from the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Sales {
  Table table;
  double table_mb;
};

const Sales& sales() {
  static const Sales made = [] {
    const double before = status_mb("VmRSS");
    std::vector<Value> id, region, day, qty, price;
    uint64_t state = 20261212;
    auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    const Date start = *Date::from_ymd(2020, 1, 1);
    for (int i = 0; i < kRows; ++i) {
      id.push_back(Value::integer(i + 1));
      region.push_back(Value::text(fmt::format("R{:04}", next() % 1000)));
      day.push_back(Value::date(*start.checked_add_days(static_cast<int64_t>(next() % 1826))));
      qty.push_back(Value::integer(static_cast<int64_t>(next() % 100 + 1)));
      price.push_back(Value::decimal(*Decimal::parse(fmt::format("{}.{:02}", next() % 999, next() % 100))));
    }
    Table t = Table::make({{"id", Type::flat("int")},
                           {"region", Type::flat("text")},
                           {"day", Type::flat("date")},
                           {"qty", Type::flat("int")},
                           {"price", Type::flat("decimal")}},
                          std::vector<std::vector<Value>>{id, region, day, qty, price});
    auto never = std::make_shared<const RowPredicate>([](const RowMap&) { return false; });
    auto source = std::make_shared<const PredicateSource>(PredicateSource{zelk::syntax::parse("[qty] > 90"), {}});
    t.rules.items.push_back(Rule{{}, "qty", Highlight{never, source, *Color::named("tomato"), std::nullopt}});
    t.rules.items.push_back(Rule{{}, "price", Bars{*Color::named("steelblue")}});
    return Sales{std::move(t), status_mb("VmRSS") - before};
  }();
  return made;
}

void run_save(benchmark::State& state, const char* extension) {
  const Sales& data = sales();
  const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-save-bench-{}", getpid());
  fs::create_directories(folder);
  const fs::path path = folder / fmt::format("sales.{}", extension);
  double peak = 0;
  for (auto _ : state) {
    reset_peak();
    const double before = status_mb("VmRSS");
    if (auto error = zelk::file_bridge::save_table(data.table, path)) state.SkipWithError(error->c_str());
    peak = std::max(peak, status_mb("VmHWM") - before);
  }
  state.counters["peak_mb"] = peak;
  state.counters["table_mb"] = data.table_mb;
  state.counters["file_mb"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * kRows);
  fs::remove_all(folder);
}

void BM_SaveCsv(benchmark::State& state) { run_save(state, "csv"); }
void BM_SaveJsonLines(benchmark::State& state) { run_save(state, "jsonl"); }
void BM_SaveXlsxTwoRules(benchmark::State& state) { run_save(state, "xlsx"); }
void BM_SaveWorkbench(benchmark::State& state) { run_save(state, "zt"); }

BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveJsonLines)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveXlsxTwoRules)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveWorkbench)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
