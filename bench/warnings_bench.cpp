// A run whose loads warn 65,536 times, each warning a text of its own
// (four files of 16,384 columns, every column read as text because of one
// cell), beside the same run over the same files without that cell, so
// without warnings. The list of a run's warnings looks a text up by its
// hash and stops keeping texts past the room an answer lists, so the run
// with warnings takes well under twice the one without; when each warning
// was compared with every one kept, it took about thirty times as long.
// Cold: the file cache and the kept loads are emptied each time.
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

constexpr int kFiles = 4;
constexpr int kColumns = 16'384;

// The script loading the four files, with (`warning`) or without a cell
// breaking every column's numbers.
const std::string& wide_loads(bool warning) {
  static std::string scripts[2];
  std::string& script = scripts[warning];
  if (!script.empty()) return script;
  const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-warnings-bench-{}", getpid());
  fs::create_directories(folder);
  for (int f = 0; f < kFiles; ++f) {
    const fs::path path = folder / fmt::format("{}{}.csv", warning ? "warns" : "quiet", f);
    std::ofstream out(path, std::ios::binary);
    for (int c = 0; c < kColumns; ++c) out << (c ? "," : "") << "Column " << c;
    out << '\n';
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < kColumns; ++c) out << (c ? "," : "") << (row == 2 ? (warning ? "x" : "9") : "1");
      out << '\n';
    }
    script += fmt::format("let t{} = load(\"{}\")\n", f, path.string());
  }
  script += "rowcount(t0)";
  return script;
}

void BM_LoadsWarningOnceAColumn(benchmark::State& state) {
  const bool warning = state.range(0) != 0;
  const std::string& script = wide_loads(warning);
  zelk::eval::FunctionTable table = zelk::eval::default_functions();
  zelk::file_bridge::register_functions(table);
  auto calculator = zelk::eval::Calculator::with_functions(std::move(table));
  size_t warnings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    zelk::file_bridge::forget_kept_loads();
    state.ResumeTiming();
    warnings = calculator.eval(script).warnings.size();
  }
  state.counters["warnings"] = static_cast<double>(warnings);
}

BENCHMARK(BM_LoadsWarningOnceAColumn)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

}  // namespace
