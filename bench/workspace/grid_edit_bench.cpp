// The grid's edits on a 1,000,000-row CSV opened as a file click opens it
// (`let data = load("orders.csv")` then `data`, run once first): a rename
// plus a retype of a loaded column from the column menu, "Add to script"
// of a filter (a narrow one and one keeping half the rows), a retype by a
// cast step, and, to compare each with, one run of the script the edit
// answers. An edit runs its edited script once, so each edit should take
// little more than that one run (the aim: within 1.5 times).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "files/functions/loading.h"
#include "files/readers/cache.h"
#include "workspace/lib/workspace.h"

namespace {

namespace fs = std::filesystem;
using zelk::workspace::Workspace;

constexpr int kRows = 1'000'000;
constexpr std::string_view kOpened = "let data = load(\"orders.csv\")\ndata\n";

// A folder holding orders.csv, made once; the process works in it, as the
// desktop works in its project folder.
const fs::path& project() {
  static const fs::path folder = [] {
    const fs::path f = fs::temp_directory_path() / fmt::format("zelk-grid-edit-bench-{}", getpid());
    fs::create_directories(f);
    std::ofstream out(f / "orders.csv", std::ios::binary);
    out << "order_id,order_date,customer,product,weight,price_per_ton,discount\n";
    uint64_t state = 20260131;
    auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int i = 0; i < kRows; ++i) {
      const uint64_t day = next() % 365;
      out << fmt::format("{},2025-{:02}-{:02},Customer {},product {},{}.{} t,${}.{:02},{}%\n", 1000 + i,
                         day / 31 % 12 + 1, day % 28 + 1, next() % 500, next() % 40, next() % 90 + 1, next() % 10,
                         next() % 900 + 100, next() % 100, next() % 4 * 5);
    }
    fs::current_path(f);
    return f;
  }();
  return folder;
}

// A workspace on the project that has shown the opened file, as after the click.
Workspace opened() {
  Workspace ws = Workspace::open(project());
  if (!ws.run(kOpened).ok) throw std::runtime_error("the opened file did not run");
  return ws;
}

// Times `edit` on a freshly opened workspace each round, the reader's cache
// and the loads kept from checks emptied first; the opening and dropping
// the workspace are not timed.
template <class Edit>
void time_edit(benchmark::State& state, Edit edit) {
  for (auto _ : state) {
    state.PauseTiming();
    zelk::tabular::cache_clear();
    zelk::file_bridge::forget_kept_loads();
    auto ws = std::make_unique<Workspace>(opened());
    state.ResumeTiming();
    benchmark::DoNotOptimize(edit(*ws).ok);
    state.PauseTiming();
    ws.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

zelk::workspace::EditOutcome rename_and_retype(Workspace& ws) {
  return ws.edit_column(kOpened, "order_date", std::string("ordered"), std::string("text"));
}

zelk::workspace::EditOutcome add_filter(Workspace& ws) {
  const zelk::workspace::edit::Filter filters[] = {{"customer", "contains", "Customer 12"}};
  return ws.filter_step(kOpened, ws.tables.begin()->first, filters);
}

// A filter that keeps about half the rows, whose step's table is compared
// with the view's cell for cell.
zelk::workspace::EditOutcome add_wide_filter(Workspace& ws) {
  const zelk::workspace::edit::Filter filters[] = {{"price_per_ton", "gt", "$550"}};
  return ws.filter_step(kOpened, ws.tables.begin()->first, filters);
}

// A retype no load schema can make (the column was renamed after the load),
// so a cast step, compared with the cast of the script's table.
constexpr std::string_view kRenamed = "let data = load(\"orders.csv\")\ndata\n  |> rename(\"weight\", \"w\")\n";
zelk::workspace::EditOutcome cast_retype(Workspace& ws) {
  return ws.edit_column(kRenamed, "w", std::nullopt, std::string("text"));
}

// A retype the file's cells refuse (its texts read as no number): the
// schema edit's trial run fails, and so does the cast step after it.
struct Refused {
  bool ok = false;
};
Refused refused_retype(Workspace& ws) {
  try {
    ws.edit_column(kOpened, "customer", std::nullopt, std::string("int"));
  } catch (const zelk::workspace::Rejection&) {
    return {true};
  }
  return {};
}

void BM_GridRenameAndRetype(benchmark::State& state) {
  time_edit(state, [](Workspace& ws) { return rename_and_retype(ws).run; });
}
void BM_GridRenameAndRetypeScriptRun(benchmark::State& state) {
  Workspace ws = opened();
  const std::string edited = rename_and_retype(ws).source;
  time_edit(state, [&](Workspace& w) { return w.run(edited); });
}
void BM_GridAddFilter(benchmark::State& state) {
  time_edit(state, [](Workspace& ws) { return add_filter(ws).run; });
}
void BM_GridAddFilterScriptRun(benchmark::State& state) {
  Workspace ws = opened();
  const std::string edited = add_filter(ws).source;
  time_edit(state, [&](Workspace& w) { return w.run(edited); });
}

void BM_GridAddWideFilter(benchmark::State& state) {
  time_edit(state, [](Workspace& ws) { return add_wide_filter(ws).run; });
}
void BM_GridAddWideFilterScriptRun(benchmark::State& state) {
  Workspace ws = opened();
  const std::string edited = add_wide_filter(ws).source;
  time_edit(state, [&](Workspace& w) { return w.run(edited); });
}
void BM_GridCastRetype(benchmark::State& state) {
  time_edit(state, [](Workspace& ws) { return cast_retype(ws).run; });
}
void BM_GridCastRetypeScriptRun(benchmark::State& state) {
  Workspace ws = opened();
  const std::string edited = cast_retype(ws).source;
  time_edit(state, [&](Workspace& w) { return w.run(edited); });
}

void BM_GridRefusedRetype(benchmark::State& state) {
  time_edit(state, refused_retype);
}

BENCHMARK(BM_GridRenameAndRetype)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridRenameAndRetypeScriptRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridAddFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridAddFilterScriptRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridAddWideFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridAddWideFilterScriptRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridCastRetype)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridCastRetypeScriptRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridRefusedRetype)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
