// load over a CSV 50,000 and 100,000 columns wide and 10 rows deep, cold
// (the cell cache emptied first): inferring its columns, and with the
// complete schema (a name:type item a column, too long for a script's text,
// so handed to the file functions' load directly). Matching schema names to
// the header must not grow with the square of the width: the aim is under
// 1 s at 100,000 columns, and twice the width about twice the time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"
#include "files/functions/loading.h"
#include "files/readers/cache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 10;

struct WideFile {
  std::string path;
  std::string schema;
};

const WideFile& wide_file(int columns) {
  static std::map<int, WideFile> made;
  if (auto known = made.find(columns); known != made.end()) return known->second;
  {
    const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-wide-load-bench-{}", getpid());
    fs::create_directories(folder);
    WideFile file{(folder / fmt::format("wide{}.csv", columns)).string(), {}};
    std::ofstream out(file.path, std::ios::binary);
    for (int c = 0; c < columns; ++c) {
      out << (c ? "," : "") << "Column " << c;
      file.schema += fmt::format("{}column_{}:int", c ? ", " : "", c);
    }
    out << '\n';
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < columns; ++c) out << (c ? "," : "") << (r * 7 + c) % 1000;
      out << '\n';
    }
    return made.emplace(columns, std::move(file)).first->second;
  }
}

void run_wide_load(benchmark::State& state, const std::string& script) {
  zelk::eval::FunctionTable table = zelk::eval::default_functions();
  zelk::file_bridge::register_functions(table);
  auto calculator = zelk::eval::Calculator::with_functions(std::move(table));
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    zelk::file_bridge::forget_kept_loads();
    state.ResumeTiming();
    benchmark::DoNotOptimize(calculator.eval(script));
  }
}

void BM_LoadWideInferred(benchmark::State& state) {
  run_wide_load(state, fmt::format("load(\"{}\")", wide_file(static_cast<int>(state.range(0))).path));
}
void BM_LoadWideSchema(benchmark::State& state) {
  const WideFile& file = wide_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(zelk::file_bridge::load_file(file.path, std::nullopt, file.schema));
  }
}

BENCHMARK(BM_LoadWideInferred)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(50'000)->Arg(100'000);
BENCHMARK(BM_LoadWideSchema)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(50'000)->Arg(100'000);

}  // namespace
