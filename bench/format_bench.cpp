// Building a large table through the checked constructors, and the display
// text of a row window sliced from it (what a result view shows at a time).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "engine/formatting/format.h"
#include "engine/values/value.h"

namespace zelk::values {
namespace {

// Times two paths over the same generated data: building a table from fresh columns, and slicing a
// window of rows out of a finished table and formatting it. Cells are generated column by column,
// then split into a schema and value lists that Table::make joins. The build benchmark repeats all
// of that in each iteration, while the window benchmark reads one shared table built on first use.
constexpr size_t kRows = 1'000'000;
constexpr size_t kWindowRows = 2'000;

// Five columns of common kinds: int, decimal, short text, date, money.
std::vector<Column> make_columns(size_t rows) {
  std::vector<Value> ids, prices, names, days, amounts;
  ids.reserve(rows);
  prices.reserve(rows);
  names.reserve(rows);
  days.reserve(rows);
  amounts.reserve(rows);
  const Unit eur = Unit::money(CurrencyCode::of("EUR"));
  for (size_t i = 0; i < rows; ++i) {
    const auto n = static_cast<int64_t>(i);
    ids.push_back(Value::integer(n * 37));
    prices.push_back(Value::decimal(*Decimal::from_mantissa_scale(n * 1'001 + 5, 2)));
    names.push_back(Value::text(i % 3 == 0 ? "apple" : i % 3 == 1 ? "kiwi" : "dragon fruit"));
    days.push_back(Value::date(*Date::from_days(n % 40'000)));
    // The amounts start at -60,000.00 and rise by 0.13 a row, turning positive at row 461,539
    // (0.07), so the 100,000-row run holds negative amounts only.
    amounts.push_back(Value::quantity(Quantity{*Decimal::from_mantissa_scale(n * 13 - 6'000'000, 2), eur}));
  }
  std::vector<Column> columns;
  columns.push_back(Column::make("id", std::move(ids), Type::flat("int")));
  columns.push_back(Column::make("price", std::move(prices), Type::flat("decimal")));
  columns.push_back(Column::make("name", std::move(names), Type::flat("text")));
  columns.push_back(Column::make("day", std::move(days), Type::flat("date")));
  columns.push_back(Column::make("amount", std::move(amounts), Type::flat("currency")));
  return columns;
}

Table make_table(std::vector<Column> columns) {
  std::vector<SchemaEntry> schema;
  std::vector<std::vector<Value>> values;
  // Schema entries and value lists are filled in the same pass, so index i means the same column
  // in both.
  for (auto& c : columns) {
    schema.emplace_back(std::move(c.name), std::move(c.element_type));
    values.push_back(std::move(c.values));
  }
  return Table::make(std::move(schema), std::move(values));
}

void BM_BuildTable(benchmark::State& state) {
  const auto rows = static_cast<size_t>(state.range(0));
  const bench::AllocationMeter allocations;
  for (auto _ : state) {
    // The table is destroyed at the end of each iteration, so generating the cells and freeing
    // them are timed along with the build.
    Table t = make_table(make_columns(rows));
    benchmark::DoNotOptimize(t.row_count());
  }
  allocations.report(state, "allocs_per_row", static_cast<double>(state.iterations() * rows));
  // Five columns a row, so an item is a cell.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows * 5));
}
BENCHMARK(BM_BuildTable)->Arg(100'000)->Arg(kRows)->Unit(benchmark::kMillisecond);

const Table& big_table() {
  static const Table table = make_table(make_columns(kRows));
  return table;
}

// Slices rows [first, first + count) and formats them.
void BM_FormatWindow(benchmark::State& state) {
  // Fetched before the meter and the loop, so the one-off build of a million rows stays out of the
  // figures.
  const Table& table = big_table();
  const auto count = static_cast<size_t>(state.range(0));
  size_t first = 0;
  size_t bytes = 0;
  const bench::AllocationMeter allocations;
  for (auto _ : state) {
    std::vector<std::vector<Value>> window;
    window.reserve(table.columns.size());
    for (const auto& column : table.columns)
      window.emplace_back(column.begin() + static_cast<ptrdiff_t>(first),
                          column.begin() + static_cast<ptrdiff_t>(first + count));
    const std::string text = format_result(Value::table(Table::make(table.schema, std::move(window))));
    bytes += text.size();
    // Jumps far ahead so that successive windows touch different rows: with 200 rows, first goes
    // 0, 584,000, 168,200. The modulus keeps first + count below kRows, and needs count to be
    // smaller than kRows.
    first = (first + 7'919 * count) % (kRows - count);
  }
  allocations.report(state, "allocs_per_window", static_cast<double>(state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count * table.columns.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FormatWindow)->Arg(200)->Arg(kWindowRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk::values
