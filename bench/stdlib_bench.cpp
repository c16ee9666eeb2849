// Standard-module members at their sizes: blob::repeat up to its 1 GiB
// limit, sha256 throughput, random::rand_array of a million draws,
// calculus::integral on a script closure that needs many splits, and
// engineering::to_base at its width limit.
#include <benchmark/benchmark.h>

#include <string_view>

#include "allocation_counter.h"
#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/calculus/calculus.h"
#include "engine/stdlib/engineering/engineering.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/random/random.h"
#include "engine/values/value.h"
#include "process_memory.h"

namespace {

using zelk::stdlib::Members;
using zelk::values::Value;

const zelk::eval::EagerFn& body(const Members& members, std::string_view name) {
  for (const auto& member : members)
    if (member.name == name) return member.spec.implementation.eager_body();
  std::abort();
}

void BM_BlobRepeat(benchmark::State& state) {
  const Members members = zelk::stdlib::blob::members();
  const Value kibibyte = Value::blob(zelk::values::Blob{std::vector<uint8_t>(1024, 0x5a)});
  for (auto _ : state)
    benchmark::DoNotOptimize(body(members, "repeat")({kibibyte, Value::integer(state.range(0))}));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_BlobRepeat)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_BlobSha256(benchmark::State& state) {
  const Members members = zelk::stdlib::blob::members();
  const Value blob = Value::blob(zelk::values::Blob{std::vector<uint8_t>(64 << 20, 0xa5)});
  for (auto _ : state) benchmark::DoNotOptimize(body(members, "sha256")({blob}));
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}
BENCHMARK(BM_BlobSha256)->Unit(benchmark::kMillisecond);

void BM_RandArrayMillion(benchmark::State& state) {
  const Members members = zelk::stdlib::random::members();
  for (auto _ : state) benchmark::DoNotOptimize(body(members, "rand_array")({Value::integer(1'000'000)}));
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_RandArrayMillion)->Unit(benchmark::kMillisecond);

// integral(|x| 1 / x, lo, 1): the pole at 0 makes the quadrature split
// towards it; from 10^-12 it converges after 75 splits (2,265 runs of the
// closure), from 10^-28 it stops at the 200-split limit (6,015 runs).
void integral_of_reciprocal(benchmark::State& state, const char* lo, int64_t evaluations) {
  const Members members = zelk::stdlib::calculus::members();
  const Value closure =
      zelk::eval::run_script_with("|x: decimal| 1 / x", {}, zelk::eval::default_functions(), nullptr).value;
  const Value from = Value::decimal(*zelk::values::Decimal::parse(lo));
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(body(members, "integral")({closure, from, Value::integer(1)}));
    } catch (const zelk::values::ExpressionError&) {
      // The split limit: the run is the worst case a call can cost.
    }
  }
  state.SetItemsProcessed(state.iterations() * evaluations);
  meter.report(state, "allocs_per_eval", static_cast<double>(state.iterations() * evaluations));
}

void BM_IntegralManySplits(benchmark::State& state) { integral_of_reciprocal(state, "0.000000000001", 2265); }
BENCHMARK(BM_IntegralManySplits)->Unit(benchmark::kMillisecond);

void BM_IntegralAtTheSplitLimit(benchmark::State& state) {
  integral_of_reciprocal(state, "0.0000000000000000000000000001", 6015);
}
BENCHMARK(BM_IntegralAtTheSplitLimit)->Unit(benchmark::kMillisecond);

// to_base(-1, 2, 10,000,000): ten million digits. Peak memory is the
// process's high-water mark, so run it alone (--benchmark_filter=ToBase):
// hwm_added_MB is how far the calls raised it.
void BM_ToBaseAtTheWidthLimit(benchmark::State& state) {
  const Members members = zelk::stdlib::engineering::members();
  static const double before = zelk::bench::status_mb("VmHWM");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        body(members, "to_base")({Value::integer(-1), Value::integer(2), Value::integer(zelk::stdlib::kMaxBaseWidth)}));
  state.SetBytesProcessed(state.iterations() * zelk::stdlib::kMaxBaseWidth);
  state.counters["hwm_MB"] = zelk::bench::status_mb("VmHWM");
  state.counters["hwm_added_MB"] = zelk::bench::status_mb("VmHWM") - before;
}
BENCHMARK(BM_ToBaseAtTheWidthLimit)->Unit(benchmark::kMillisecond);

}  // namespace
