// The answer of a run of a CSV of 16,384 columns with 12-byte names (its
// table, and a second binding of it): the answer's bytes as JSON
// (answer_kb), which the page is sent only within a mebibyte, and the
// time of the run with its answer made.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "workspace/lib/workspace.h"

namespace {

namespace fs = std::filesystem;

void BM_WideRunAnswer(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-answer-bench-{}", getpid());
  fs::create_directories(folder);
  std::string header, row;
  for (int c = 0; c < 16'384; ++c) {
    header += fmt::format("{}name_{:07}", c ? "," : "", c);
    row += fmt::format("{}{}", c ? "," : "", c);
  }
  std::ofstream(folder / "wide.csv") << header << '\n' << row << '\n';
  auto ws = zelk::workspace::Workspace::open(folder);
  const std::string script = fmt::format("let t = load(\"{}\")\nlet u = t\nt", (folder / "wide.csv").string());
  size_t bytes = 0;
  for (auto _ : state) bytes = zelk::workspace::answer_bytes(zelk::workspace::to_json(ws.run(script)), SIZE_MAX);
  state.counters["answer_kb"] = static_cast<double>(bytes) / 1e3;
  fs::remove_all(folder);
}
BENCHMARK(BM_WideRunAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
