// The text and regex modules per row: replace and find_all over 100,000
// texts with one fixed pattern (every call compiles it, as the module
// specifies), the compile and the search apart to see which dominates,
// is_email over 100,000 texts, and text::repeat at its 10,000,000-byte
// limit with the peak memory a call adds. Allocations include PCRE2's, which
// the module routes through operator new.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "engine/evaluator/run_pass.h"
#include "engine/stdlib/regex/pattern.h"
#include "engine/stdlib/regex/regex.h"
#include "engine/stdlib/text/text.h"
#include "engine/values/collection.h"
#include "engine/values/value.h"
#include "member_call.h"
#include "process_memory.h"

namespace {

using zelk::bench::call_member;
using zelk::stdlib::Members;
using zelk::values::Value;
namespace regex = zelk::stdlib::regex;

constexpr int kRows = 100'000;
constexpr std::string_view kDatePattern = "([0-9]+)-([0-9]+)-([0-9]+)";

// Rows like "order 4711 shipped 2024-03-17, 12 items" (40 bytes or so, so
// each text lives on the heap).
const std::vector<Value>& rows() {
  static const std::vector<Value> texts = [] {
    std::vector<Value> out;
    out.reserve(kRows);
    uint64_t state = 20260557;
    for (int i = 0; i < kRows; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto r = static_cast<unsigned>(state >> 33);
      out.push_back(Value::text(
          fmt::format("order {} shipped 2024-{:02}-{:02}, {} items", r % 100000, r % 12 + 1, r % 28 + 1, r % 50)));
    }
    return out;
  }();
  return texts;
}

// One call per row; allocations and time reported per call.
template <class Call>
void per_row(benchmark::State& state, Call call) {
  const std::vector<Value>& texts = rows();
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state)
    for (const Value& text : texts) benchmark::DoNotOptimize(call(text));
  meter.report(state, "allocs_per_call", static_cast<double>(state.iterations()) * kRows);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RegexReplaceRows(benchmark::State& state) {
  const Members members = regex::members();
  const Value pattern = Value::text(kDatePattern);
  const Value replacement = Value::text("$3.$2.$1");
  per_row(state, [&](const Value& text) { return call_member(members, "replace", {text, pattern, replacement}); });
}
BENCHMARK(BM_RegexReplaceRows)->Unit(benchmark::kMillisecond);

void BM_RegexFindAllRows(benchmark::State& state) {
  const Members members = regex::members();
  const Value pattern = Value::text("[0-9]+");
  per_row(state, [&](const Value& text) { return call_member(members, "find_all", {text, pattern}); });
}
BENCHMARK(BM_RegexFindAllRows)->Unit(benchmark::kMillisecond);

// The two halves of a replace call: compiling the pattern, and the walk
// with a pattern compiled once.
void BM_RegexCompileRows(benchmark::State& state) {
  per_row(state, [](const Value&) { return regex::Pattern::compile(kDatePattern).group_count(); });
}
BENCHMARK(BM_RegexCompileRows)->Unit(benchmark::kMillisecond);

void BM_RegexSearchRowsCompiledOnce(benchmark::State& state) {
  const regex::Pattern pattern = regex::Pattern::compile(kDatePattern);
  per_row(state, [&](const Value& text) {
    size_t found = 0;
    for (regex::Matches match(pattern, text.as_text()); match.next();) found += match.end();
    return found;
  });
}
BENCHMARK(BM_RegexSearchRowsCompiledOnce)->Unit(benchmark::kMillisecond);

// The same replace per element through the evaluator, beside a text
// built-in over the same elements: what a call costs in a script.
void run_over_rows(benchmark::State& state, const char* script) {
  zelk::eval::Variables variables;
  variables.insert_or_assign("xs", Value::array(zelk::values::Array::make(rows(), zelk::values::Type::flat("text"))));
  const zelk::eval::FunctionTable functions = zelk::eval::default_functions();
  for (auto _ : state) benchmark::DoNotOptimize(zelk::eval::run_script_with(script, variables, functions, nullptr));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RegexReplaceScript(benchmark::State& state) {
  run_over_rows(state,
                "import \"regex\" as re\nmap(xs, re::replace([_], \"([0-9]+)-([0-9]+)-([0-9]+)\", \"$3.$2.$1\"))");
}
BENCHMARK(BM_RegexReplaceScript)->Unit(benchmark::kMillisecond);

void BM_UpperScript(benchmark::State& state) { run_over_rows(state, "map(xs, upper([_]))"); }
BENCHMARK(BM_UpperScript)->Unit(benchmark::kMillisecond);

void BM_TextIsEmailRows(benchmark::State& state) {
  const Members members = zelk::stdlib::text::members();
  std::vector<Value> addresses;
  addresses.reserve(kRows);
  for (int i = 0; i < kRows; ++i)
    addresses.push_back(Value::text(i % 4 == 3 ? fmt::format("user{}@example..com", i)
                                               : fmt::format("first.last{}@mail.example.com", i)));
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state)
    for (const Value& address : addresses) benchmark::DoNotOptimize(call_member(members, "is_email", {address}));
  meter.report(state, "allocs_per_call", static_cast<double>(state.iterations()) * kRows);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TextIsEmailRows)->Unit(benchmark::kMillisecond);

// Hands freed heap back to the system and restarts VmHWM from the current
// resident size, so that the peak is the call's own.
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_TextRepeatAtLimit(benchmark::State& state) {
  const Members members = zelk::stdlib::text::members();
  const Value ten = Value::text("0123456789");
  const Value times = Value::integer(1'000'000);
  double peak = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    const double before = zelk::bench::status_mb("VmRSS");
    const size_t allocated = zelk::bench::allocation_count();
    state.ResumeTiming();
    benchmark::DoNotOptimize(call_member(members, "repeat", {ten, times}));
    state.PauseTiming();
    allocations += zelk::bench::allocation_count() - allocated;
    peak = std::max(peak, zelk::bench::status_mb("VmHWM") - before);
    state.ResumeTiming();
  }
  state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peak;
  state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_TextRepeatAtLimit)->Unit(benchmark::kMillisecond);

}  // namespace
