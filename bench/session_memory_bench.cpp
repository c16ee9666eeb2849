// One session checking the same script 10,000 times, as the editor does
// while the user types: resident memory after 10,000 checks beside after
// the first 100 (rss_100_mb, rss_10000_mb and their ratio growth), which
// must stay within 5%. The script declares mutually recursive and generic
// functions, whose specs each check builds afresh.
#include <benchmark/benchmark.h>

#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "process_memory.h"

namespace {

using zelk::bench::status_mb;

constexpr int kChecks = 10'000;
constexpr int kWarmChecks = 100;

constexpr std::string_view kScript =
    "fn a(n: int) -> int = if n == 0 then 0 else b(n - 1)\nfn b(n: int) -> int = a(n)\n"
    "fn g(x: T) -> T for any T = x\nstruct P { x: int, y: decimal = 1.5 }\n"
    "let t = table(column(\"n\", 1, 2, 3))\na(3) + g(1) + P { x: 2 }::x + sum(t::n)";

void BM_SessionMemoryOverManyChecks(benchmark::State& state) {
  for (auto _ : state) {
    zelk::eval::Calculator session = zelk::eval::Calculator::with_functions(zelk::eval::default_functions());
    double after_warm = 0;
    for (int i = 1; i <= kChecks; ++i) {
      benchmark::DoNotOptimize(session.check(kScript));
      if (i == kWarmChecks) after_warm = status_mb("VmRSS");
    }
    const double after_all = status_mb("VmRSS");
    state.counters["rss_100_mb"] = after_warm;
    state.counters["rss_10000_mb"] = after_all;
    state.counters["growth"] = after_all / after_warm;
  }
}
BENCHMARK(BM_SessionMemoryOverManyChecks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
