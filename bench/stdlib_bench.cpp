// Standard-module members at their sizes: blob::repeat up to its 1 GiB
// limit, sha256 throughput, and random::rand_array of a million draws.
#include <benchmark/benchmark.h>

#include <string_view>

#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/random/random.h"
#include "engine/values/value.h"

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

}  // namespace
