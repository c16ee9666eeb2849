// Operators over columns: `column * decimal + column` over a million rows,
// resolved once per operator and type pair and run by the lifted kernels;
// and the cost of one resolution of an exact row.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/operators/resolve.h"
#include "engine/values/value.h"

namespace {

using namespace zelk::values;
using zelk::ops::resolve_binary;

constexpr int64_t kRows = 1'000'000;

// Mantissas cycle from 1 to 100,000 at scale 2: row 0 is 0.01, row 99,999 is 1000.00 and row
// 100,000 is 0.01 again. The column declares its element type itself, which must agree with the
// values pushed.
Value decimal_column(const char* name, int64_t rows) {
  std::vector<Value> values;
  values.reserve(rows);
  for (int64_t i = 0; i < rows; ++i) values.push_back(Value::decimal(*Decimal::from_mantissa_scale(i % 100'000 + 1, 2)));
  return Value::column(Column{name, std::move(values), Type::flat("decimal")});
}

// Values repeat from 0 to 999, so row 1,000 holds 0 again and sums stay small.
Value int_column(const char* name, int64_t rows) {
  std::vector<Value> values;
  values.reserve(rows);
  for (int64_t i = 0; i < rows; ++i) values.push_back(Value::integer(i % 1000));
  return Value::column(Column{name, std::move(values), Type::flat("int")});
}

// The columns are built off the clock, while both resolutions are inside it: two for each pass
// over all the rows, as one evaluation of the expression would need. Each row counts as one item
// although two kernels go over it.
void BM_ColumnTimesDecimalPlusColumn(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const Value price = decimal_column("price", rows);
  const Value quantity = int_column("quantity", rows);
  const Value factor = Value::decimal(*Decimal::parse("1.07"));
  for (auto _ : state) {
    auto times = resolve_binary("*", type_of(price), type_of(factor));
    const Value scaled = times->kernel(price, factor);
    // Resolved against the result type the first resolution reports, not a type written here, so
    // the second kernel fits what the first one produced.
    auto plus = resolve_binary("+", times->result, type_of(quantity));
    Value sum = plus->kernel(scaled, quantity);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ColumnTimesDecimalPlusColumn)->Arg(kRows)->Unit(benchmark::kMillisecond);

void BM_IntColumnPlusInt(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const Value quantity = int_column("quantity", rows);
  const Value one = Value::integer(1);
  for (auto _ : state) {
    // The right operand is a single int, so this pairs a column with a scalar through one kernel.
    auto plus = resolve_binary("+", type_of(quantity), type_of(one));
    Value sum = plus->kernel(quantity, one);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_IntColumnPlusInt)->Arg(kRows)->Unit(benchmark::kMillisecond);

// Works on types alone: no value is built and no kernel runs, so the time is that of the lookup
// itself.
void BM_ResolveExactRow(benchmark::State& state) {
  const Type left = Type::flat("decimal"), right = Type::flat("int");
  for (auto _ : state) {
    auto r = resolve_binary("*", left, right);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveExactRow);

}  // namespace
