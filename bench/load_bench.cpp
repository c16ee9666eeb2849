// load over a 1,000,000-row sales file (id, region, product, day, qty, price,
// discount): inferring its columns, with a partial schema (the one the
// grid's retype writes) and with a complete schema, cold (the cell cache and
// the loads kept from checks emptied first) and warm; the cold loads again
// over 10,000,000 rows (a file of about 500 MB in the temporary folder); and
// the check of a script that loads it, which the editor repeats while the
// file is unchanged.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "files/inference/inference.h"
#include "files/functions/file_functions.h"
#include "files/functions/loading.h"
#include "files/readers/cache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1'000'000;
constexpr int kManyRows = 10'000'000;
constexpr std::string_view kSchema =
    "id:int, region:text, product:text, day:date, qty:int, price:decimal, discount:decimal?";
constexpr std::string_view kPartialSchema = "id: int, ..";

// The folder of the files made, removed when the process ends.
const fs::path& bench_folder() {
  static const struct Folder {
    fs::path path = fs::temp_directory_path() / fmt::format("zelk-load-bench-{}", getpid());
    Folder() { fs::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// The sales file of `rows` rows.
std::string make_sales_file(int rows) {
  const std::string file = (bench_folder() / fmt::format("sales-{}.csv", rows)).string();
  std::ofstream out(file, std::ios::binary);
  out << "id,region,product,day,qty,price,discount\n";
  uint64_t state = 20261212;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int i = 0; i < rows; ++i) {
    const uint64_t day = next() % 730;
    const int month = static_cast<int>(day / 61) % 12 + 1, dom = static_cast<int>(day % 28) + 1;
    std::string discount = next() % 20 == 0 ? "" : fmt::format("{}.{:02}", next() % 50, next() % 100);
    out << fmt::format("{},R{:04},P{:05},{}-{:02}-{:02},{},{}.{:02},{}\n", i + 1, next() % 1000, next() % 10000,
                       2024 + static_cast<int>(day / 366), month, dom, next() % 99 + 1, next() % 999 + 1,
                       next() % 100, discount);
  }
  return file;
}

const std::string& sales_file() {
  static const std::string path = make_sales_file(kRows);
  return path;
}
const std::string& many_sales_file() {
  static const std::string path = make_sales_file(kManyRows);
  return path;
}

zelk::eval::Calculator session() {
  zelk::eval::FunctionTable table = zelk::eval::default_functions();
  zelk::file_bridge::register_functions(table);
  return zelk::eval::Calculator::with_functions(std::move(table));
}

void run_load(benchmark::State& state, const std::string& script, bool cold, int rows = kRows) {
  auto calculator = session();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      zelk::tabular::cache_clear();
      zelk::file_bridge::forget_kept_loads();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(calculator.eval(script));
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

std::string load_script(const std::string& path) { return fmt::format("load(\"{}\")", path); }
std::string load_script(const std::string& path, std::string_view schema) {
  return fmt::format("load(\"{}\", \"{}\")", path, schema);
}

void BM_LoadInferredCold(benchmark::State& state) { run_load(state, load_script(sales_file()), true); }
void BM_LoadInferredWarm(benchmark::State& state) { run_load(state, load_script(sales_file()), false); }
void BM_LoadPartialCold(benchmark::State& state) {
  run_load(state, load_script(sales_file(), kPartialSchema), true);
}
void BM_LoadPartialWarm(benchmark::State& state) {
  run_load(state, load_script(sales_file(), kPartialSchema), false);
}
void BM_LoadSchemaCold(benchmark::State& state) { run_load(state, load_script(sales_file(), kSchema), true); }

// The cold loads over 10,000,000 rows.
void BM_LoadManyInferredCold(benchmark::State& state) {
  run_load(state, load_script(many_sales_file()), true, kManyRows);
}
void BM_LoadManyPartialCold(benchmark::State& state) {
  run_load(state, load_script(many_sales_file(), kPartialSchema), true, kManyRows);
}
void BM_LoadManySchemaCold(benchmark::State& state) {
  run_load(state, load_script(many_sales_file(), kSchema), true, kManyRows);
}

// The three stages of a cold inferred load apart: reading the cells,
// inferring their columns, building the table from cached cells.
void BM_ReadCellsCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(zelk::tabular::read_cells(sales_file()));
  }
}
void BM_InferCached(benchmark::State& state) {
  const auto cells = zelk::tabular::read_cells(sales_file());
  for (auto _ : state)
    benchmark::DoNotOptimize(zelk::csv_inference::infer_cells(sales_file(), *cells, {}));
}
void BM_BuildCached(benchmark::State& state) {
  benchmark::DoNotOptimize(zelk::tabular::read_cells(sales_file()));
  for (auto _ : state) benchmark::DoNotOptimize(zelk::file_bridge::load_file(sales_file(), std::nullopt, kSchema));
}

void check_warm(benchmark::State& state, const std::string& load) {
  const auto calculator = session();
  const std::string script = fmt::format("let t = {}\nt", load);
  benchmark::DoNotOptimize(calculator.check(script));  // keeps the load and its schema
  for (auto _ : state) benchmark::DoNotOptimize(calculator.check(script));
}
void BM_CheckLoadScriptWarm(benchmark::State& state) { check_warm(state, load_script(sales_file())); }
void BM_CheckPartialLoadScriptWarm(benchmark::State& state) {
  check_warm(state, load_script(sales_file(), kPartialSchema));
}

BENCHMARK(BM_LoadInferredCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadInferredWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPartialCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPartialWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadSchemaCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadManyInferredCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadManyPartialCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadManySchemaCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadCellsCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InferCached)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildCached)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckLoadScriptWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPartialLoadScriptWarm)->Unit(benchmark::kMicrosecond);

}  // namespace
