// Standard-module members at their sizes: blob::repeat up to its 1 GiB
// limit, sha256 throughput, random::rand_array of a million draws, the math
// module's list members over a million values (time, allocations and the
// peak memory a call adds), one call of its decimal series and Newton loops,
// the stats members over a million decimals, linalg's determinant and
// inverse at n = 50, 100 and 200, calculus::integral on a script closure
// that needs many splits, and engineering::to_base at its width limit.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string_view>

#include "allocation_counter.h"
#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/calculus/calculus.h"
#include "engine/stdlib/engineering/engineering.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/linalg/linalg.h"
#include "engine/stdlib/math/math.h"
#include "engine/stdlib/random/random.h"
#include "engine/stdlib/stats/stats.h"
#include "engine/values/collection.h"
#include "engine/values/value.h"
#include "member_call.h"
#include "process_memory.h"

namespace {

using zelk::bench::call_member;
using zelk::bench::member_body;
using zelk::stdlib::Members;
using zelk::values::Value;

void BM_BlobRepeat(benchmark::State& state) {
  const Members members = zelk::stdlib::blob::members();
  const Value kibibyte = Value::blob(zelk::values::Blob{std::vector<uint8_t>(1024, 0x5a)});
  for (auto _ : state)
    benchmark::DoNotOptimize(call_member(members, "repeat", {kibibyte, Value::integer(state.range(0))}));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_BlobRepeat)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_BlobSha256(benchmark::State& state) {
  const Members members = zelk::stdlib::blob::members();
  const Value blob = Value::blob(zelk::values::Blob{std::vector<uint8_t>(64 << 20, 0xa5)});
  for (auto _ : state) benchmark::DoNotOptimize(call_member(members, "sha256", {blob}));
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}
BENCHMARK(BM_BlobSha256)->Unit(benchmark::kMillisecond);

void BM_RandArrayMillion(benchmark::State& state) {
  const Members members = zelk::stdlib::random::members();
  for (auto _ : state) benchmark::DoNotOptimize(call_member(members, "rand_array", {Value::integer(1'000'000)}));
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_RandArrayMillion)->Unit(benchmark::kMillisecond);

constexpr int kMillion = 1'000'000;

// A million values from a fixed sequence: ints 1..100, or decimals with two
// places near 1 (so that a product of all of them stays in range).
Value million(bool decimals) {
  std::vector<Value> values;
  values.reserve(kMillion);
  uint64_t state = 20261213;
  for (int i = 0; i < kMillion; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto n = static_cast<int64_t>((state >> 33) % 100);
    values.push_back(decimals ? Value::decimal(*zelk::values::Decimal::from_mantissa_scale(n % 2 ? 101 : 99, 2))
                              : Value::integer(n + 1));
  }
  return Value::array(zelk::values::Array::make(std::move(values),
                                                zelk::values::Type::flat(decimals ? "decimal" : "int")));
}

// Hands freed heap memory back to the system (so that what earlier calls
// left behind cannot hide a call's own need) and lets VmHWM start again
// from the current resident size.
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs one call per iteration and reports the peak memory it added
// (peak_mb) and its allocations per value.
template <class Call>
void run_over_million(benchmark::State& state, Call call) {
  double peak = 0;
  zelk::bench::AllocationMeter meter;
  for (auto _ : state) {
    reset_peak();
    const double before = zelk::bench::status_mb("VmRSS");
    benchmark::DoNotOptimize(call());
    peak = std::max(peak, zelk::bench::status_mb("VmHWM") - before);
  }
  meter.report(state, "allocs_per_value", static_cast<double>(state.iterations()) * kMillion);
  state.counters["peak_mb"] = peak;
  state.SetItemsProcessed(state.iterations() * kMillion);
}

// Allocation sorts the remainders of a million weights.
void BM_MathAllocateMillion(benchmark::State& state) {
  const Members members = zelk::stdlib::math::members();
  const Value weights = million(false);
  const Value total = Value::decimal(*zelk::values::Decimal::from_mantissa_scale(123456789, 2));
  run_over_million(state, [&] { return call_member(members, "allocate", {total, weights}); });
}
BENCHMARK(BM_MathAllocateMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MathSharesMillion(benchmark::State& state) {
  const Members members = zelk::stdlib::math::members();
  const Value values = million(false);
  run_over_million(state, [&] { return call_member(members, "shares", {values}); });
}
BENCHMARK(BM_MathSharesMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MathProdIntsMillion(benchmark::State& state) {
  const Members members = zelk::stdlib::math::members();
  // Ones keep the int product in range: the loop's cost is what is measured.
  std::vector<Value> ones(kMillion, Value::integer(1));
  const Value values = Value::array(zelk::values::Array::make(std::move(ones), zelk::values::Type::flat("int")));
  run_over_million(state, [&] { return call_member(members, "prod", {values}); });
}
BENCHMARK(BM_MathProdIntsMillion)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MathProdDecimalsMillion(benchmark::State& state) {
  const Members members = zelk::stdlib::math::members();
  const Value values = million(true);
  run_over_million(state, [&] { return call_member(members, "prod", {values}); });
}
BENCHMARK(BM_MathProdDecimalsMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// One call of a member built on decimal series or Newton steps.
void BM_MathDecimalFunction(benchmark::State& state, const char* name, std::vector<Value> args) {
  const Members members = zelk::stdlib::math::members();
  for (auto _ : state) benchmark::DoNotOptimize(member_body(members, name)(args));
}
const Value kArgument = Value::decimal(*zelk::values::Decimal::from_mantissa_scale(7071, 4));
BENCHMARK_CAPTURE(BM_MathDecimalFunction, atan, "atan", {kArgument})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MathDecimalFunction, asin, "asin", {kArgument})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MathDecimalFunction, cbrt, "cbrt", {Value::integer(2)})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MathDecimalFunction, log, "log", {Value::integer(10), Value::integer(3)})
    ->Unit(benchmark::kMicrosecond);

// A million decimals of two places below 10,000 (so values repeat), from a
// fixed seed.
const Value& million_decimals() {
  static const Value made = [] {
    std::vector<Value> cells;
    cells.reserve(kMillion);
    uint64_t state = 20261219;
    for (int i = 0; i < kMillion; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto cents = static_cast<int64_t>((state >> 33) % 1'000'000);
      cells.push_back(Value::decimal(*zelk::values::Decimal::from_mantissa_scale(cents, 2)));
    }
    return Value::array(zelk::values::Array::make(std::move(cells), zelk::values::Type::flat("decimal")));
  }();
  return made;
}

// One call of a stats member over the million values: its time, its heap
// allocations, and the peak resident memory above the resident size before it.
void run_stats(benchmark::State& state, std::string_view member, std::vector<Value> more) {
  const Members members = zelk::stdlib::stats::members();
  const Value& values = million_decimals();
  double peak = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    std::vector<Value> args{values};
    args.insert(args.end(), more.begin(), more.end());
    reset_peak();
    const double before = zelk::bench::status_mb("VmRSS");
    const size_t start = zelk::bench::allocation_count();
    benchmark::DoNotOptimize(call_member(members, member, std::move(args)));
    allocations += zelk::bench::allocation_count() - start;
    peak = std::max(peak, zelk::bench::status_mb("VmHWM") - before);
  }
  state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peak;
  state.SetItemsProcessed(state.iterations() * kMillion);
}

void BM_StatsVarianceMillion(benchmark::State& state) { run_stats(state, "variance", {}); }
void BM_StatsPercentileMillion(benchmark::State& state) {
  run_stats(state, "percentile", {Value::decimal(*zelk::values::Decimal::parse("0.9"))});
}
void BM_StatsModeMillion(benchmark::State& state) { run_stats(state, "mode", {}); }
BENCHMARK(BM_StatsVarianceMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsPercentileMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsModeMillion)->Unit(benchmark::kMillisecond);
// The n × n matrix I + J (2 on the diagonal, 1 elsewhere): its condition
// number is n + 1 and every minor is small, so exact elimination stays
// within 64-bit fractions; and it stays dense, since what is left after k
// pivots is I + J / (k + 1), whose diagonal wins every pivot search. The
// elements are decimals or fractions, which picks the arithmetic.
Value identity_plus_ones(int64_t n, bool fractions) {
  std::vector<std::vector<Value>> rows(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) {
      const int64_t x = i == j ? 2 : 1;
      rows[static_cast<size_t>(i)].push_back(fractions ? Value::fraction(zelk::values::Fraction{x, 1})
                                                       : Value::decimal(zelk::values::Decimal::from_i64(x)));
    }
  return Value::matrix(zelk::values::Matrix::make(zelk::values::Type::flat(fractions ? "fraction" : "decimal"),
                                                  std::move(rows)));
}

// One call a iteration; peak_mb is what the call adds to the resident
// memory (its rows of elements and its result).
void BM_LinalgElimination(benchmark::State& state, const char* member, bool fractions) {
  const Members members = zelk::stdlib::linalg::members();
  const Value m = identity_plus_ones(state.range(0), fractions);
  double peak = 0;
  zelk::bench::AllocationMeter meter;
  for (auto _ : state) {
    reset_peak();
    const double before = zelk::bench::status_mb("VmRSS");
    try {
      benchmark::DoNotOptimize(call_member(members, member, {m}));
    } catch (const zelk::values::ExpressionError& e) {
      state.SkipWithError(e.message.c_str());
      break;
    }
    peak = std::max(peak, zelk::bench::status_mb("VmHWM") - before);
  }
  meter.report(state, "allocs", static_cast<double>(state.iterations()));
  state.counters["peak_mb"] = peak;
}
BENCHMARK_CAPTURE(BM_LinalgElimination, determinant_decimal, "determinant", false)
    ->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinalgElimination, determinant_fraction, "determinant", true)
    ->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinalgElimination, inverse_decimal, "inverse", false)
    ->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinalgElimination, inverse_fraction, "inverse", true)
    ->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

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
      benchmark::DoNotOptimize(call_member(members, "integral", {closure, from, Value::integer(1)}));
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
    benchmark::DoNotOptimize(call_member(
        members, "to_base", {Value::integer(-1), Value::integer(2), Value::integer(zelk::stdlib::kMaxBaseWidth)}));
  state.SetBytesProcessed(state.iterations() * zelk::stdlib::kMaxBaseWidth);
  state.counters["hwm_MB"] = zelk::bench::status_mb("VmHWM");
  state.counters["hwm_added_MB"] = zelk::bench::status_mb("VmHWM") - before;
}
BENCHMARK(BM_ToBaseAtTheWidthLimit)->Unit(benchmark::kMillisecond);

}  // namespace
