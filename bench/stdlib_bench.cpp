// Standard-module members at their sizes: blob::repeat up to its 1 GiB
// limit, sha256 throughput, random::rand_array of a million draws, and the
// stats members over a million decimals with the peak memory they add.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string_view>

#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/random/random.h"
#include "engine/stdlib/stats/stats.h"
#include "engine/values/collection.h"
#include "allocation_counter.h"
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

// A million decimals of two places below 10,000 (so values repeat), from a
// fixed seed.
const Value& million_decimals() {
  static const Value made = [] {
    std::vector<Value> cells;
    cells.reserve(1'000'000);
    uint64_t state = 20261219;
    for (int i = 0; i < 1'000'000; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto cents = static_cast<int64_t>((state >> 33) % 1'000'000);
      cells.push_back(Value::decimal(*zelk::values::Decimal::from_mantissa_scale(cents, 2)));
    }
    return Value::array(zelk::values::Array::make(std::move(cells), zelk::values::Type::flat("decimal")));
  }();
  return made;
}

// One call of a stats member over the million values: its time, its heap
// allocations, and the peak resident memory above the resident size before
// it (freed memory handed back and the high-water mark reset first, so what
// the call touches shows even when the allocator would reuse it).
void run_stats(benchmark::State& state, std::string_view member, std::vector<Value> more) {
  const Members members = zelk::stdlib::stats::members();
  const Value& values = million_decimals();
  double peak = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    std::vector<Value> args{values};
    args.insert(args.end(), more.begin(), more.end());
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = zelk::bench::status_mb("VmRSS");
    const size_t start = zelk::bench::allocation_count();
    benchmark::DoNotOptimize(body(members, member)(std::move(args)));
    allocations += zelk::bench::allocation_count() - start;
    peak = std::max(peak, zelk::bench::status_mb("VmHWM") - before);
  }
  state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peak;
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}

void BM_StatsVarianceMillion(benchmark::State& state) { run_stats(state, "variance", {}); }
void BM_StatsPercentileMillion(benchmark::State& state) {
  run_stats(state, "percentile", {Value::decimal(*zelk::values::Decimal::parse("0.9"))});
}
void BM_StatsModeMillion(benchmark::State& state) { run_stats(state, "mode", {}); }
BENCHMARK(BM_StatsVarianceMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsPercentileMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsModeMillion)->Unit(benchmark::kMillisecond);

}  // namespace
