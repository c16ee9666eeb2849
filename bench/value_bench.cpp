// Values at table scale: copying, comparing and keying a million mixed
// values (integers, decimals, short texts and dates).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "engine/values/value.h"

namespace zelk::values {
namespace {

constexpr size_t kValues = 1'000'000;

// Built on first use, before a caller's timed loop, and shared by all the benchmarks here. There
// is no randomness, so each run sees the same values in the same order.
const std::vector<Value>& mixed_values() {
  static const std::vector<Value> values = [] {
    std::vector<Value> out;
    out.reserve(kValues);
    for (size_t i = 0; i < kValues; ++i) {
      // The stride scatters neighbouring numbers over 0 to 100,002. For i = 13, 102,947 wraps to
      // 2,944, and case 1 turns that into the decimal 2973.44.
      const auto n = static_cast<int64_t>(i * 7919 % 100'003);
      switch (i % 4) {
        case 0: out.push_back(Value::integer(n)); break;
        case 1: out.push_back(Value::decimal(*Decimal::from_mantissa_scale(n * 101, 2))); break;
        case 2: out.push_back(Value::text("customer-" + std::to_string(n))); break;
        // The remainder keeps the day count within 0 to 39,999.
        default: out.push_back(Value::date(*Date::from_days(n % 40'000))); break;
      }
    }
    return out;
  }();
  return values;
}

// Each round allocates a new list, copies into it and destroys it again, all within the timing.
void BM_CopyMixedValues(benchmark::State& state) {
  const auto& values = mixed_values();
  for (auto _ : state) {
    std::vector<Value> copy(values);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_CopyMixedValues)->Unit(benchmark::kMillisecond);

// Copies into a list that already has room: what the values themselves
// allocate (texts above the inline size share their payload, so none).
void BM_CopyMixedValuesInPlace(benchmark::State& state) {
  const auto& values = mixed_values();
  std::vector<Value> copy(values.size());
  // Started after the target list exists, so that the list's own storage is left out of the count.
  const bench::AllocationMeter allocations;
  for (auto _ : state) {
    for (size_t i = 0; i < values.size(); ++i) copy[i] = values[i];
    benchmark::DoNotOptimize(copy.data());
  }
  const auto items = static_cast<double>(state.iterations() * values.size());
  allocations.report(state, "allocs_per_value", items);
  state.SetItemsProcessed(static_cast<int64_t>(items));
}
BENCHMARK(BM_CopyMixedValuesInPlace)->Unit(benchmark::kMillisecond);

// Each pair has the same kind and content, so no comparison can end early on a difference. The sum
// gives the results a use, which keeps the loop from being optimized away.
void BM_EqualMixedValues(benchmark::State& state) {
  const auto& values = mixed_values();
  const std::vector<Value> copy(values);
  for (auto _ : state) {
    size_t equal = 0;
    for (size_t i = 0; i < values.size(); ++i) equal += values[i].eq(copy[i]);
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_EqualMixedValues)->Unit(benchmark::kMillisecond);

void BM_OrderMixedValues(benchmark::State& state) {
  const auto& values = mixed_values();
  for (auto _ : state) {
    size_t less = 0;
    // Kinds repeat every four positions, so values four apart are of the same kind, while direct
    // neighbours never are. Starting at 4 keeps the unsigned index from wrapping below zero.
    for (size_t i = 4; i < values.size(); ++i) less += values[i - 4].partial_cmp(values[i]) < 0;
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_OrderMixedValues)->Unit(benchmark::kMillisecond);

// Keys appended into one reused buffer, as grouping builds them.
void BM_DebugKeysAppended(benchmark::State& state) {
  const auto& values = mixed_values();
  std::string key;
  for (auto _ : state) {
    size_t bytes = 0;
    for (const Value& v : values) {
      // append_debug adds to what is there, so without clearing, each key would also hold all the
      // earlier ones and bytes would count them again.
      key.clear();
      v.append_debug(key);
      bytes += key.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_DebugKeysAppended)->Unit(benchmark::kMillisecond);

// The counterpart of the reused buffer: a string of its own for each value, all kept until the
// round ends, so making and freeing them is timed. The reserve keeps regrowth of the list out of
// the figure.
void BM_DebugKeysAsStrings(benchmark::State& state) {
  const auto& values = mixed_values();
  for (auto _ : state) {
    std::vector<std::string> keys;
    keys.reserve(values.size());
    for (const Value& v : values) keys.push_back(v.debug_text());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_DebugKeysAsStrings)->Unit(benchmark::kMillisecond);

void BM_TypeOfMixedValues(benchmark::State& state) {
  const auto& values = mixed_values();
  for (auto _ : state) {
    size_t ints = 0;
    // Adds up the lengths of the type names, so both finding the type and getting its name have to
    // be carried out.
    for (const Value& v : values) ints += type_of(v).name().size();
    benchmark::DoNotOptimize(ints);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_TypeOfMixedValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk::values
