// What a type text, a run's bindings, a completion list and a grid cell cost
// when what they show is far larger than the room it is shown in:
// - a check of a script whose last expression is a function over 14 or 16
//   chained function-type aliases (F1 = (F0, F0) -> F0, ...): each alias
//   names the one before it three times, so the type's whole text is about
//   3^K × 20 bytes;
// - a run that loads a CSV of 16,384 columns and binds it once or 1,000
//   times (let bN = t), and completion after "b1 |> filter([" and after "b"
//   with those bindings kept;
// - the first page of the grid over a table whose cell holds an array that
//   doubles a pair 16 or 24 times over (every level names the one below
//   twice), and the display of that array as a run's answer.
// Each reports its CPU time; peak_mb is the rise of the resident high-water
// mark while the measured work ran.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "process_memory.h"
#include "workspace/lib/workspace.h"

namespace {

namespace fs = std::filesystem;
using zelk::workspace::Workspace;

// A fresh folder under the temporary one, removed when the benchmark ends.
struct Folder {
  fs::path path;
  explicit Folder(std::string_view name)
      : path(fs::temp_directory_path() / fmt::format("zelk-{}-bench-{}", name, getpid())) {
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
};

void count_peak(benchmark::State& state, double before) {
  state.counters["peak_mb"] = zelk::bench::status_mb("VmHWM") - before;
}

// type F0 = (int, int) -> int, F1 = (F0, F0) -> F0, ... Fk, a function
// taking an Fk, and that function as the script's value.
std::string chained_aliases(int k) {
  std::string script = "type F0 = (int, int) -> int\n";
  for (int i = 1; i <= k; ++i) script += fmt::format("type F{} = (F{}, F{}) -> F{}\n", i, i - 1, i - 1, i - 1);
  script += fmt::format("fn g(x: F{}) -> int = 1\ng\n", k);
  return script;
}

void BM_CheckOfChainedFunctionAliases(benchmark::State& state) {
  Folder folder("aliases");
  const Workspace ws = Workspace::open(folder.path);
  const std::string script = chained_aliases(static_cast<int>(state.range(0)));
  zelk::bench::reset_peak();
  const double before = zelk::bench::status_mb("VmHWM");
  for (auto _ : state) benchmark::DoNotOptimize(ws.check(script));
  count_peak(state, before);
}
BENCHMARK(BM_CheckOfChainedFunctionAliases)->Arg(14)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

// A CSV of 16,384 columns (12-byte names) and one row, loaded as t and
// bound `bindings` times.
struct WideBindings {
  Folder folder{"wide-bindings"};
  std::string script;

  explicit WideBindings(int bindings) {
    std::string header, row;
    for (int c = 0; c < 16'384; ++c) {
      header += fmt::format("{}name_{:07}", c ? "," : "", c);
      row += fmt::format("{}{}", c ? "," : "", c);
    }
    std::ofstream(folder.path / "wide.csv") << header << '\n' << row << '\n';
    script = fmt::format("let t = load(\"{}\")\n", (folder.path / "wide.csv").string());
    for (int i = 1; i <= bindings; ++i) script += fmt::format("let b{} = t\n", i);
  }
};

void BM_RunOfWideBindings(benchmark::State& state) {
  WideBindings wide(static_cast<int>(state.range(0)));
  Workspace ws = Workspace::open(wide.folder.path);
  zelk::bench::reset_peak();
  const double before = zelk::bench::status_mb("VmHWM");
  for (auto _ : state) benchmark::DoNotOptimize(ws.run(wide.script));
  count_peak(state, before);
}
BENCHMARK(BM_RunOfWideBindings)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompletionOverWideBindings(benchmark::State& state, std::string_view typed) {
  WideBindings wide(static_cast<int>(state.range(0)));
  Workspace ws = Workspace::open(wide.folder.path);
  ws.run(wide.script);
  const std::string source = wide.script + std::string(typed);
  zelk::bench::reset_peak();
  const double before = zelk::bench::status_mb("VmHWM");
  for (auto _ : state) benchmark::DoNotOptimize(ws.complete(source, source.size()));
  count_peak(state, before);
}
BENCHMARK_CAPTURE(BM_CompletionOverWideBindings, columns, "b1 |> filter([")
    ->Arg(1)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CompletionOverWideBindings, names, "b")->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// let a0 = array(1, 2), aK = array(a(K-1), a(K-1)): a value of 2^(K+1)
// numbers shown, made of K + 1 arrays.
std::string doubled_arrays(int levels) {
  std::string script = "let a0 = array(1, 2)\n";
  for (int i = 1; i <= levels; ++i) script += fmt::format("let a{} = array(a{}, a{})\n", i, i - 1, i - 1);
  return script;
}

void BM_FirstPageOfSharedCells(benchmark::State& state) {
  Folder folder("shared-cells");
  Workspace ws = Workspace::open(folder.path);
  const int levels = static_cast<int>(state.range(0));
  const std::string script =
      doubled_arrays(levels) + fmt::format("extend(zip(range(0, 200), range(0, 200)), \"v\", a{})\n", levels);
  const zelk::workspace::RunResult run = ws.run(script);
  if (!run.table) {
    state.SkipWithError("the script made no table");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ws.rows(run.table->id, 0, 200));
}
BENCHMARK(BM_FirstPageOfSharedCells)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DisplayOfSharedArray(benchmark::State& state) {
  Folder folder("shared-display");
  Workspace ws = Workspace::open(folder.path);
  const int levels = static_cast<int>(state.range(0));
  // The array inside a struct, so that the run shows it as text instead of
  // handing it to the grid; its field's type is named by aliases as deep.
  std::string script = doubled_arrays(levels) + "type T0 = array{int}\n";
  for (int i = 1; i <= levels; ++i) script += fmt::format("type T{} = array{{T{}}}\n", i, i - 1);
  script += fmt::format("struct Box {{ v: T{} }}\nBox {{ v: a{} }}\n", levels, levels);
  const zelk::workspace::RunResult run = ws.run(script);
  if (!run.display) {
    state.SkipWithError(run.error ? run.error->message.c_str() : "the run showed no text");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ws.run(script));
}
BENCHMARK(BM_DisplayOfSharedArray)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
