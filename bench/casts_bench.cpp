// Casts and duration arithmetic over many values, as a column cast or a
// column of dates shifted by a month meets them: the table lookup, the text
// readers, the calendar parts and the month step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/casts/cast_table.h"
#include "engine/operators/duration_kernels.h"
#include "engine/values/value.h"

namespace {

using namespace zelk::values;
using zelk::ops::find_cast;

constexpr int64_t kValues = 1 << 14;
constexpr int64_t kFirstDay = -20'000;  // 1915

// The middle comes first in the parameter list but second in the result: padded("7919", "$",
// ".25") gives "$7919.25".
std::string padded(const std::string& middle, std::string_view before, std::string_view after) {
  std::string out(before);
  out += middle;
  out += after;
  return out;
}

// Takes the strings by value so callers can move their list in, and each string is then moved on
// into its Value.
std::vector<Value> texts_of(std::vector<std::string> texts) {
  std::vector<Value> out;
  out.reserve(texts.size());
  for (std::string& t : texts) out.push_back(Value::text(std::move(t)));
  return out;
}

// 16,384 consecutive days from kFirstDay, ending at day -3,617, so all of them lie before day
// zero.
std::vector<Value> dates() {
  std::vector<Value> out;
  for (int64_t d = kFirstDay; d < kFirstDay + kValues; ++d) out.push_back(Value::date(*Date::from_days(d)));
  return out;
}

// The source and target names must be a pair find_cast knows, since its result is dereferenced
// unchecked. The converted values aren't looked at either, so inputs should be ones the cast
// accepts, or the figure is for refusals.
void run_cast(benchmark::State& state, const std::vector<Value>& inputs, const char* source, const char* target) {
  for (auto _ : state) {
    // A column cast looks the row up once and converts every element.
    const auto& convert = *find_cast(source, target)->converter;
    for (const Value& v : inputs) benchmark::DoNotOptimize(convert(v));
  }
  // One item is one converted value; the single lookup per pass is spread over all of them.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

void BM_CastLookup(benchmark::State& state) {
  // Times the lookup alone, which run_cast does once per pass; nothing is converted here.
  for (auto _ : state) benchmark::DoNotOptimize(find_cast("duration", "millisecond"));
}
BENCHMARK(BM_CastLookup);

void BM_TextToInt(benchmark::State& state) {
  std::vector<std::string> texts;
  // Gives " -40000 " first, stays negative through i = 5 (-405) and ends at 129,696,977, so the
  // reader meets signs, differing lengths and a space on either side.
  for (int64_t i = 0; i < kValues; ++i) texts.push_back(padded(std::to_string(i * 7919 - 40'000), " ", " "));
  run_cast(state, texts_of(std::move(texts)), "text", "int");
}
BENCHMARK(BM_TextToInt);

void BM_TextToDecimal(benchmark::State& state) {
  std::vector<std::string> texts;
  // From "0.25" to "129736977.25", always with two places.
  for (int64_t i = 0; i < kValues; ++i) texts.push_back(padded(std::to_string(i * 7919), "", ".25"));
  run_cast(state, texts_of(std::move(texts)), "text", "decimal");
}
BENCHMARK(BM_TextToDecimal);

void BM_TextToDate(benchmark::State& state) {
  std::vector<std::string> texts;
  // Written by the date's own to_string, so the texts are in the form the engine prints.
  for (const Value& d : dates()) texts.push_back(d.as_date().to_string());
  run_cast(state, texts_of(std::move(texts)), "text", "date");
}
BENCHMARK(BM_TextToDate);

void BM_TextToCurrency(benchmark::State& state) {
  std::vector<std::string> texts;
  // From "$0.25" to "$2146173.25", with a leading symbol and no thousands separators.
  for (int64_t i = 0; i < kValues; ++i) texts.push_back(padded(std::to_string(i * 131), "$", ".25"));
  run_cast(state, texts_of(std::move(texts)), "text", "currency");
}
BENCHMARK(BM_TextToCurrency);

void BM_DateToWeek(benchmark::State& state) { run_cast(state, dates(), "date", "week"); }
BENCHMARK(BM_DateToWeek);

void BM_DatePlusOneMonth(benchmark::State& state) {
  const std::vector<Value> days = dates();
  // The month is built once, outside the loop. The dates include days such as 31 January, which
  // have no counterpart in the next month, so the step meets short months too.
  const Value month = Value::duration(Duration{1, 0, DurationUnit::Month});
  for (auto _ : state) {
    for (const Value& d : days) benchmark::DoNotOptimize(zelk::ops::date_add_duration(d, month));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DatePlusOneMonth);

}  // namespace
