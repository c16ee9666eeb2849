// The calendar module's working-day walks at their 100,000-day limit, cold
// (a calendar whose year tables are all still to build) and warm (every
// year touched already built), with allocations per call and the memory
// the year tables hold after a cold walk.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <optional>

#include "allocation_counter.h"
#include "engine/holidays/calendar.h"
#include "engine/stdlib/calendar/calendar.h"
#include "process_memory.h"

namespace {

using zelk::holidays::Calendar;
using zelk::holidays::ScopedCalendar;
using zelk::values::Date;
namespace calendar = zelk::stdlib::calendar;

const Date kStart = *Date::from_ymd(2000, 1, 3);  // a Monday
const Date kEnd = *kStart.checked_add_days(calendar::kMaxWorkingDaySpan);

// Each call walks under a calendar of its own, freshly read, so every year
// table it needs is built during the call. The heap the tables hold is the
// allocator's in-use bytes after the walk less those before it; RSS is the
// process's after the walks.
template <class Walk>
void cold(benchmark::State& state, Walk walk) {
  size_t allocations = 0;
  size_t held_bytes = 0;
  std::optional<ScopedCalendar> scoped;
  for (auto _ : state) {
    state.PauseTiming();
    scoped.reset();
    scoped.emplace(std::make_shared<const Calendar>(Calendar::default_calendar()));
    const size_t in_use = mallinfo2().uordblks;
    const size_t allocated = zelk::bench::allocation_count();
    state.ResumeTiming();
    walk();
    state.PauseTiming();
    allocations += zelk::bench::allocation_count() - allocated;
    held_bytes = mallinfo2().uordblks - in_use;
    state.ResumeTiming();
  }
  state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["year_tables_KB"] = static_cast<double>(held_bytes) / 1024;
  state.counters["rss_MB"] = zelk::bench::status_mb("VmRSS");
}

template <class Walk>
void warm(benchmark::State& state, Walk walk) {
  walk();  // builds every year table the walk touches
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) walk();
  meter.report(state, "allocs_per_call", static_cast<double>(state.iterations()));
}

void BM_NetworkdaysCold(benchmark::State& state) {
  cold(state, [] { benchmark::DoNotOptimize(calendar::networkdays(kStart, kEnd)); });
}
BENCHMARK(BM_NetworkdaysCold)->Unit(benchmark::kMillisecond);

void BM_NetworkdaysWarm(benchmark::State& state) {
  warm(state, [] { benchmark::DoNotOptimize(calendar::networkdays(kStart, kEnd)); });
}
BENCHMARK(BM_NetworkdaysWarm)->Unit(benchmark::kMillisecond);

void BM_WorkdayCold(benchmark::State& state) {
  cold(state, [] { benchmark::DoNotOptimize(calendar::workday(kStart, calendar::kMaxWorkingDaySpan)); });
}
BENCHMARK(BM_WorkdayCold)->Unit(benchmark::kMillisecond);

void BM_WorkdayWarm(benchmark::State& state) {
  warm(state, [] { benchmark::DoNotOptimize(calendar::workday(kStart, calendar::kMaxWorkingDaySpan)); });
}
BENCHMARK(BM_WorkdayWarm)->Unit(benchmark::kMillisecond);

}  // namespace
