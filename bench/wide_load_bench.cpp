// load over a CSV 100,000 columns wide and 10 rows deep, cold (the cell
// cache emptied first): inferring its columns, and with the complete schema
// (100,000 name:type items, too long for a script's text, so handed to the
// file functions' load directly). Matching schema names to the header must
// not grow with the square of the width: the aim is under 1 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"
#include "files/functions/loading.h"
#include "files/readers/cache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 100'000;
constexpr int kRows = 10;

struct WideFile {
  std::string path;
  std::string schema;
};

const WideFile& wide_file() {
  static const WideFile made = [] {
    const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-wide-load-bench-{}", getpid());
    fs::create_directories(folder);
    WideFile file{(folder / "wide.csv").string(), {}};
    std::ofstream out(file.path, std::ios::binary);
    for (int c = 0; c < kColumns; ++c) {
      out << (c ? "," : "") << "Column " << c;
      file.schema += fmt::format("{}column_{}:int", c ? ", " : "", c);
    }
    out << '\n';
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) out << (c ? "," : "") << (r * 7 + c) % 1000;
      out << '\n';
    }
    return file;
  }();
  return made;
}

void run_wide_load(benchmark::State& state, const std::string& script) {
  zelk::eval::FunctionTable table = zelk::eval::default_functions();
  zelk::file_bridge::register_functions(table);
  auto calculator = zelk::eval::Calculator::with_functions(std::move(table));
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(calculator.eval(script));
  }
  state.counters["columns"] = kColumns;
}

void BM_LoadWideInferred(benchmark::State& state) {
  run_wide_load(state, fmt::format("load(\"{}\")", wide_file().path));
}
void BM_LoadWideSchema(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(zelk::file_bridge::load_file(wide_file().path, std::nullopt, wide_file().schema));
  }
  state.counters["columns"] = kColumns;
}

BENCHMARK(BM_LoadWideInferred)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadWideSchema)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
