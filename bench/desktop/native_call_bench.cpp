// A "check" of a 1,000-line script through the native "call", as the
// editor's linter sends it: lock, dispatch, the static pass, the answer.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

#include <fmt/format.h>

#include "desktop/app_state.h"

namespace {

void BM_NativeCheckThousandLines(benchmark::State& state) {
  std::string source;
  for (int i = 0; i < 1000; ++i) source += fmt::format("let v{} = {} * 2 + {}\n", i, i, i % 7);
  zelk::desktop::AppState app(zelk::workspace::Workspace::open("."));
  const zelk::desktop::Json args{{"source", source}};
  for (auto _ : state) benchmark::DoNotOptimize(app.call("check", args));
}
BENCHMARK(BM_NativeCheckThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
