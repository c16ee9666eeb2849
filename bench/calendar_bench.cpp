// Calendar and Unicode hot paths: day numbers to dates, text forms, parsing,
// formatting, character counts and case mapping over many values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/values/date_time.h"
#include "engine/values/date_time_format.h"
#include "engine/values/unicode.h"

namespace {

using namespace zelk::values;

// 65,536 days, so together with kFirstDay the loops run from day -20,000 to day 45,535 and meet
// day numbers on both sides of zero.
constexpr int64_t kDays = 1 << 16;
constexpr int64_t kFirstDay = -20'000;  // 1915

void BM_DaysToYearMonthDay(benchmark::State& state) {
  int64_t sum = 0;
  for (auto _ : state) {
    // from_days is dereferenced without a check, so every day in the range has to be a valid date.
    // Adding each result to sum keeps the work alive with a single DoNotOptimize per pass.
    for (int64_t d = kFirstDay; d < kFirstDay + kDays; ++d) sum += Date::from_days(d)->ymd().day;
    benchmark::DoNotOptimize(sum);
  }
  // Counts dates, not passes, so the reported rate is per value.
  state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_DaysToYearMonthDay);

void BM_IsoWeek(benchmark::State& state) {
  int64_t sum = 0;
  for (auto _ : state) {
    for (int64_t d = kFirstDay; d < kFirstDay + kDays; ++d) sum += Date::from_days(d)->iso_week_date().week;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_IsoWeek);

void BM_DateTimeDebugText(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    for (int64_t d = kFirstDay; d < kFirstDay + kDays; ++d) {
      // Emptied for each value so the text doesn't grow over the pass; the string's buffer can be
      // used again.
      out.clear();
      // The mask turns any day number, negative ones too, into 0 to 65,535 seconds, below the
      // 86,400 of a day. Day -20,000 gives 45,536, which is 12:38:56, plus a quarter second so
      // that there is a fraction to write.
      DateTime{*Date::from_days(d), *Time::from_seconds_nanos(static_cast<uint32_t>(d & 0xFFFF), 250'000'000)}
          .append_to(out);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_DateTimeDebugText);

void BM_FormatDate(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    for (int64_t d = kFirstDay; d < kFirstDay + kDays; ++d) {
      out.clear();
      format_calendar_to(out, "%Y-%m-%d", *Date::from_days(d), std::nullopt);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_FormatDate);

void BM_ParseDateTime(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are built before the timed loop, so only parsing is measured.
  for (int64_t d = kFirstDay; d < kFirstDay + 4096; ++d)
    texts.push_back(DateTime{*Date::from_days(d), *Time::from_seconds_nanos(static_cast<uint32_t>(d & 0xFFFF), 5000)}
                        .to_string());
  for (auto _ : state) {
    // The pattern has to match what to_string writes: the result isn't looked at, so a mismatch
    // would time failed parses unnoticed.
    for (const auto& text : texts) benchmark::DoNotOptimize(parse_datetime(text, "%Y-%m-%dT%H:%M:%S%.f"));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ParseDateTime);

void BM_CountChars(benchmark::State& state) {
  // With argument 1 the only non-ASCII character comes last, so a scan from the front meets it
  // after 1,000 plain bytes.
  const std::string text = state.range(0) ? std::string(1000, 'x') + "é" : std::string(1000, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(unicode::count_chars(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CountChars)->Arg(0)->Arg(1);

void BM_ToLower(benchmark::State& state) {
  // Argument 1 mixes ß, accented Greek and a word ending in capital sigma, whose lower case in
  // Unicode depends on its place in the word.
  const std::string text = state.range(0) ? "Straße Über Ἀθῆναι ΟΔΟΣ" : "Customer Name Column";
  for (auto _ : state) benchmark::DoNotOptimize(unicode::to_lower(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToLower)->Arg(0)->Arg(1);

}  // namespace
