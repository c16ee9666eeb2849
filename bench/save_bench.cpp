// Saving a 1,000,000-row table (id, region, day, qty, price) as comma- and
// tab-separated text, JSON lines, an xlsx workbook with two rules (a
// highlight that becomes a formula and data bars) and the workbench file:
// the time of one save and the peak resident memory it reaches (peak_mb,
// the high-water mark reset before each save, over the resident size
// before it) beside what the table itself holds (table_mb). The Loaded
// cases save the same rows as load() gives them, in compact columns; the
// PeerTable cases a table shaped as the peer run's (bench/peers), loaded
// alike, whose save the peer run sets beside DuckDB's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"
#include "files/functions/saving.h"
#include "files/readers/cache.h"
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

fs::path bench_folder() { return fs::temp_directory_path() / fmt::format("zelk-save-bench-{}", getpid()); }

// The lines `write_rows` writes (a header, then a line a row) as a file,
// loaded back with `schema` and the cell cache emptied so that only the
// table stays. Written here rather than saved, so that no save has run
// before the ones measured.
Sales load_written(std::string_view name, std::string_view schema, void (*write_rows)(std::ostream&)) {
  const fs::path folder = bench_folder() / "loaded";
  fs::create_directories(folder);
  const fs::path file = folder / fmt::format("{}.csv", name);
  {
    std::ofstream out(file, std::ios::binary);
    write_rows(out);
  }
  zelk::eval::FunctionTable functions = zelk::eval::default_functions();
  zelk::file_bridge::register_functions(functions);
  auto session = zelk::eval::Calculator::with_functions(std::move(functions));
  const double before = status_mb("VmRSS");
  Table t = session.eval(fmt::format("load(\"{}\", \"{}\")", file.string(), schema)).value.as_table();
  zelk::tabular::cache_clear();
  fs::remove_all(folder);
  return Sales{std::move(t), status_mb("VmRSS") - before};
}

// sales() as the lines of a file.
void write_sales(std::ostream& out) {
  const Table& plain = sales().table;
  out << "id,region,day,qty,price\n";
  for (size_t r = 0; r < plain.row_count(); ++r)
    out << fmt::format("{},{},{},{},{}\n", plain.columns[0][r].as_int(), plain.columns[1][r].as_text(),
                       zelk::values::format_result(plain.columns[2][r]), plain.columns[3][r].as_int(),
                       plain.columns[4][r].as_decimal().to_string());
}

// The rows of sales() loaded back.
const Sales& loaded_sales() {
  static const Sales made = load_written("sales", "id:int, region:text, day:date, qty:int, price:decimal", write_sales);
  return made;
}

// Rows shaped as the peer run's sales file (bench/peers/generate.py's
// columns, not its very rows): id, region (1,000 labels), product (10,000),
// day, qty, price with two places and discount with two places, about one
// in twenty blank.
void write_peer_sales(std::ostream& out) {
  uint64_t state = 20261212;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  const Date start = *Date::from_ymd(2020, 1, 1);
  out << "id,region,product,day,qty,price,discount\n";
  for (int i = 0; i < kRows; ++i) {
    // One draw a statement: the order of a call's arguments is the compiler's.
    const uint64_t region = next() % 1000;
    const uint64_t product = next() % 10000;
    const Date day = *start.checked_add_days(static_cast<int64_t>(next() % 1827));
    const uint64_t qty = next() % 100 + 1;
    const uint64_t cents = next() % 99999 + 1;
    out << fmt::format("{},R{:04},P{:05},{},{},{}.{:02},", i + 1, region, product, day.to_string(), qty, cents / 100,
                       cents % 100);
    if (next() % 20 != 0) out << fmt::format("0.{:02}", next() % 31);
    out << '\n';
  }
}

// The peer run's table as its load with the complete schema gives it.
const Sales& peer_sales() {
  static const Sales made = load_written(
      "peer", "id: int, region: text, product: text, day: date, qty: int, price: decimal, discount: decimal?",
      write_peer_sales);
  return made;
}

void run_save(benchmark::State& state, const char* extension, const Sales& data = sales()) {
  const fs::path folder = bench_folder();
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
void BM_SaveTsv(benchmark::State& state) { run_save(state, "tsv"); }
void BM_SaveJsonLines(benchmark::State& state) { run_save(state, "jsonl"); }
void BM_SaveXlsxTwoRules(benchmark::State& state) { run_save(state, "xlsx"); }
void BM_SaveWorkbench(benchmark::State& state) { run_save(state, "zt"); }
void BM_SaveCsvLoaded(benchmark::State& state) { run_save(state, "csv", loaded_sales()); }
void BM_SaveJsonLinesLoaded(benchmark::State& state) { run_save(state, "jsonl", loaded_sales()); }
void BM_SaveXlsxLoaded(benchmark::State& state) { run_save(state, "xlsx", loaded_sales()); }
void BM_SaveWorkbenchLoaded(benchmark::State& state) { run_save(state, "zt", loaded_sales()); }
void BM_SaveCsvPeerTable(benchmark::State& state) { run_save(state, "csv", peer_sales()); }
void BM_SaveTsvPeerTable(benchmark::State& state) { run_save(state, "tsv", peer_sales()); }
void BM_SaveJsonLinesPeerTable(benchmark::State& state) { run_save(state, "jsonl", peer_sales()); }

BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveTsv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveJsonLines)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveXlsxTwoRules)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveWorkbench)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveCsvLoaded)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveJsonLinesLoaded)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveXlsxLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveWorkbenchLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveCsvPeerTable)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveTsvPeerTable)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveJsonLinesPeerTable)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
