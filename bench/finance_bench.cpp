// The finance and fx members at their sizes: irr and xirr over 10,000 flows
// on the Newton path and on the 300-step bisection path, npv over 100,000
// flows, and fx::rate over a 100,000-row rates table (one pair map per
// lookup), with allocations per call and the table's memory.
#include <benchmark/benchmark.h>

#include <string_view>

#include "allocation_counter.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/fx/fx.h"
#include "engine/values/collection.h"
#include "member_call.h"
#include "process_memory.h"

namespace {

using zelk::bench::call_member;
using zelk::bench::member_body;
using zelk::stdlib::Members;
using zelk::values::Date;
using zelk::values::Decimal;
using zelk::values::Type;
using zelk::values::Value;

Value decimal(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }

// A payment of 10,000 now and level receipts after it. From a guess of 1000
// the first Newton step falls below -1, and the bracket and the bisection
// take over.
Value level_flows(size_t count, std::string_view receipt) {
  std::vector<Value> flows;
  flows.reserve(count);
  flows.push_back(decimal("-10000.00"));
  for (size_t i = 1; i < count; ++i) flows.push_back(decimal(receipt));
  return Value::array(zelk::values::Array::make(std::move(flows), Type::flat("decimal")));
}

Value daily_dates(size_t count) {
  const Date start = *Date::from_ymd(2000, 1, 1);
  std::vector<Value> dates;
  dates.reserve(count);
  for (size_t i = 0; i < count; ++i) dates.push_back(Value::date(*start.checked_add_days(static_cast<int64_t>(i))));
  return Value::array(zelk::values::Array::make(std::move(dates), Type::flat("date")));
}

constexpr size_t kFlows = 10'000;

// Arguments: 0 Newton from the default guess / 1 bisection from 1000.
void BM_FinanceIrr(benchmark::State& state) {
  const Members members = zelk::stdlib::finance::members();
  // About 10% a period.
  std::vector<Value> args = {level_flows(kFlows, "1000.50")};
  if (state.range(0) == 1) args.push_back(decimal("1000"));
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) benchmark::DoNotOptimize(member_body(members, "irr")(args));
  meter.report(state, "allocs/call", static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kFlows);
}
BENCHMARK(BM_FinanceIrr)->Arg(0)->Arg(1)->ArgName("bisection")->Unit(benchmark::kMillisecond);

// Receipts a day apart, about 16% a year.
void BM_FinanceXirr(benchmark::State& state) {
  const Members members = zelk::stdlib::finance::members();
  std::vector<Value> args = {level_flows(kFlows, "4.00"), daily_dates(kFlows)};
  if (state.range(0) == 1) args.push_back(decimal("1000"));
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) benchmark::DoNotOptimize(member_body(members, "xirr")(args));
  meter.report(state, "allocs/call", static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kFlows);
}
BENCHMARK(BM_FinanceXirr)->Arg(0)->Arg(1)->ArgName("bisection")->Unit(benchmark::kMillisecond);

// Each flow divided by (1 + rate) to its period's power, in decimals.
void BM_FinanceNpv(benchmark::State& state) {
  constexpr size_t kNpvFlows = 100'000;
  const Members members = zelk::stdlib::finance::members();
  const std::vector<Value> args = {decimal("0.0001"), level_flows(kNpvFlows, "1000.50")};
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) benchmark::DoNotOptimize(call_member(members, "npv", args));
  meter.report(state, "allocs/call", static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kNpvFlows);
}
BENCHMARK(BM_FinanceNpv)->Unit(benchmark::kMillisecond);

// 100,000 rows: 25 pairs against USD over 4,000 days. Asking for GBP to
// JPY finds no row of the pair and goes through the other codes.
void BM_FxRate(benchmark::State& state) {
  constexpr size_t kRows = 100'000;
  constexpr std::string_view kCodes[] = {"EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "SEK", "NOK",
                                         "DKK", "PLN", "CZK", "HUF", "RON", "BGN", "TRY", "ZAR", "MXN",
                                         "BRL", "INR", "CNY", "HKD", "SGD", "KRW", "THB"};
  const double before = zelk::bench::status_mb("VmRSS");
  std::vector<Value> dates, bases, quotes, rates;
  for (auto* list : {&dates, &bases, &quotes, &rates}) list->reserve(kRows);
  const Date start = *Date::from_ymd(2010, 1, 1);
  for (size_t row = 0; row < kRows; ++row) {
    const size_t code = row % std::size(kCodes);
    dates.push_back(Value::date(*start.checked_add_days(static_cast<int64_t>(row / std::size(kCodes)))));
    bases.push_back(Value::text("USD"));
    quotes.push_back(Value::text(kCodes[code]));
    rates.push_back(Value::decimal(*Decimal::from_mantissa_scale(static_cast<int64_t>(10'000 + row % 977 + code * 1'000), 4)));
  }
  const Value table = Value::table(zelk::values::Table::make(
      {{"date", Type::flat("date")}, {"base", Type::flat("text")}, {"quote", Type::flat("text")},
       {"rate", Type::flat("decimal")}},
      std::vector<std::vector<Value>>{std::move(dates), std::move(bases), std::move(quotes), std::move(rates)}));
  const double table_mb = zelk::bench::status_mb("VmRSS") - before;

  const Members members = zelk::stdlib::fx::members();
  const std::vector<Value> args = {Value::text("GBP"), Value::text("JPY"), table};
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) benchmark::DoNotOptimize(call_member(members, "rate", args));
  meter.report(state, "allocs/call", static_cast<double>(state.iterations()));
  state.counters["table_mb"] = table_mb;
  state.counters["peak_mb"] = zelk::bench::status_mb("VmHWM");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FxRate)->Unit(benchmark::kMillisecond);

}  // namespace
