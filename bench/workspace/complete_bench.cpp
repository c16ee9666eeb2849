// Completion in a project of 2,000 files four folders deep: the request
// walks the folder and builds the built-in names, but no session; and at
// the end of a long script.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "script_64k.h"
#include "workspace/lib/workspace.h"

namespace {

namespace fs = std::filesystem;

void BM_CompleteInLargeProject(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("zelk-complete-bench-" + std::to_string(::getpid()));
  for (int i = 0; i < 2000; ++i) {
    const fs::path dir = root / std::to_string(i % 5) / std::to_string(i % 7) / std::to_string(i % 3) / "d";
    fs::create_directories(dir);
    // Appended step by step: g++ 12 takes a literal + string chain here for
    // overlapping copies (-Wrestrict).
    std::string name = std::to_string(i);
    name.insert(0, 1, 'f');
    name += i % 4 ? ".zelk" : ".csv";
    std::ofstream(dir / name) << "1\n";
  }
  auto ws = zelk::workspace::Workspace::open(root);
  const std::string source = "let total = 1\nlet t = load(\"\")\nsu";
  for (auto _ : state) benchmark::DoNotOptimize(ws.complete(source, source.size()));
  fs::remove_all(root);
}
BENCHMARK(BM_CompleteInLargeProject)->Unit(benchmark::kMillisecond);

// A keystroke at the end of a 64 KiB script, in a project of one file: the
// context is read from the whole text.
void BM_CompleteAtTheEndOf64K(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("zelk-complete-64k-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::ofstream(root / "orders.csv") << "id\n1\n";
  auto ws = zelk::workspace::Workspace::open(root);
  const std::string source = zelk::bench::script_64k() + "\nlet t = load(\"";
  for (auto _ : state) benchmark::DoNotOptimize(ws.complete(source, source.size()));
  fs::remove_all(root);
}
BENCHMARK(BM_CompleteAtTheEndOf64K)->Unit(benchmark::kMillisecond);

}  // namespace
