// The compact column form: what it takes and refuses, that reading it back
// gives the very cells it was made from (scales, blanks, long texts), that
// picking rows keeps the form, and that a store in compact form makes its
// cells once and keeps them apart from the stores it shares them with.
#include "engine/values/typed_cells.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/values/cells_builder.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::values {
namespace {

using Form = TypedCells::Form;

Value I(int64_t v) { return Value::integer(v); }
Value D(int64_t mantissa, uint32_t scale) { return Value::decimal(*Decimal::from_mantissa_scale(mantissa, scale)); }
Value T(std::string_view text) { return Value::text(text); }
Value B() { return Value::blank(); }
Value Day(int64_t days) { return Value::date(*Date::from_days(days)); }
using testing::built_column;

// The debug texts of the cells: 1.50 and 1.5 are equal values but not the
// same cells.
std::vector<std::string> shown(const std::vector<Value>& cells) {
  std::vector<std::string> out;
  for (const Value& v : cells) out.push_back(v.debug_text());
  return out;
}

// A column of `n` cells from `make(row)`.
template <class Make>
std::vector<Value> column(size_t n, Make make) {
  std::vector<Value> out;
  for (size_t r = 0; r < n; ++r) out.push_back(make(r));
  return out;
}

TEST(TypedCells, ReadsBackTheCellsItWasMadeFrom) {
  const std::string long_a(40, 'a');
  const std::string long_b(40, 'b');
  struct Case {
    const char* name;
    std::vector<Value> cells;
    Form form;
  };
  const Case cases[] = {
      {"ints", {I(1), I(-7), I(INT64_MIN), I(INT64_MAX), I(0)}, Form::Int},
      // Blanks first, on both sides of a 64-row word, and last.
      {"ints with blanks", column(200, [](size_t r) { return r % 63 == 0 || r == 199 ? B() : I(int64_t(r)); }), Form::Int},
      {"dates", {Day(0), B(), Day(-719'468), Day(20'000)}, Form::Date},
      {"decimals of one scale", {D(1'234, 2), D(-5, 2), B(), D(0, 2)}, Form::Decimal},
      {"decimals of mixed scales", {B(), D(150, 2), D(15, 1), D(INT64_MAX, 28), D(-INT64_MAX, 0), D(0, 5)}, Form::Decimal},
      {"repeated texts", column(100, [&](size_t r) { return r % 9 == 0 ? B() : r % 2 ? T(long_a) : r % 3 ? T(long_b) : T("x"); }), Form::Text},
  };
  for (const Case& c : cases) {
    const ColumnStore store = built_column(c.cells);
    const TypedCells* typed = store.typed();
    ASSERT_TRUE(typed) << c.name;
    EXPECT_EQ(typed->form(), c.form) << c.name;
    ASSERT_EQ(typed->size(), c.cells.size()) << c.name;
    EXPECT_EQ(shown(typed->cells()), shown(c.cells)) << c.name;
    for (size_t r = 0; r < c.cells.size(); ++r) EXPECT_EQ(typed->at(r).debug_text(), c.cells[r].debug_text()) << c.name;
    // Rows picked backwards, one twice, keep the form and the cells.
    std::vector<size_t> rows;
    for (size_t r = c.cells.size(); r-- > 0;) rows.push_back(r);
    rows.push_back(0);
    std::vector<Value> expected;
    for (size_t r : rows) expected.push_back(c.cells[r]);
    const TypedCells picked = typed->gather(rows);
    EXPECT_EQ(picked.form(), c.form) << c.name;
    EXPECT_EQ(shown(picked.cells()), shown(expected)) << c.name;
  }
}

TEST(TypedCells, RefusesCellsWithNoCompactPlace) {
  const std::vector<std::vector<Value>> refused = {
      {},
      {B(), B()},
      {I(1), D(1, 0)},                                                             // two number kinds
      {D(1, 0), Value::decimal(*Decimal::from_parts(u128(INT64_MAX) + 1, 0, true))},  // beyond 63 bits
      {Value::boolean(true)},
      {T("a"), I(1)},
      column(100, [](size_t r) { return T(std::to_string(r % 60)); }),  // too many distinct texts to save
  };
  for (const auto& cells : refused) EXPECT_FALSE(built_column(cells).typed()) << cells.size();
}

TEST(CellsBuilder, TakesPlainNumbers) {
  CellsBuilder built;
  built.push(B());
  built.push_decimal(125, 2);
  built.push(B());
  built.push_decimal(-3, 1);  // a second scale after the first rows
  const ColumnStore store = built.finish();
  ASSERT_TRUE(store.typed());
  EXPECT_EQ(shown(store.cells()), shown({B(), D(125, 2), B(), D(-3, 1)}));
  EXPECT_EQ(store.typed()->scale_at(1), 2);
  EXPECT_EQ(store.typed()->scale_at(3), 1);
  // A number of the other kind arrives as its value, in plain cells.
  CellsBuilder mixed;
  mixed.push_int(7);
  mixed.push_decimal(5, 1);
  const ColumnStore plain = mixed.finish();
  EXPECT_FALSE(plain.typed());
  EXPECT_EQ(shown(plain.cells()), shown({I(7), D(5, 1)}));
}

TEST(CellsBuilder, KeepsTheCompactFormUntilACellDoesNotFit) {
  struct Case {
    const char* name;
    std::vector<Value> cells;
    bool compact;
  };
  const Case cases[] = {
      {"blanks only", {B(), B()}, false},
      {"blanks, then texts", {B(), T("a"), T("b"), T("a")}, true},
      {"ints, then a decimal", {I(1), B(), I(2), D(5, 1)}, false},
      {"decimals, then a boolean", {D(1, 2), D(2, 3), Value::boolean(false), D(3, 2)}, false},
      {"a boolean first", {B(), Value::boolean(true), I(1)}, false},
      {"a decimal wider than 63 bits", {D(1, 0), Value::decimal(*Decimal::from_parts(u128(1) << 70, 0, false))}, false},
      {"texts, then an int", {T("a"), T("a"), I(1)}, false},
      // 6,667 distinct texts pass the coding limit part-way.
      {"too many distinct texts", column(10'000, [](size_t r) { return T(std::to_string(r * 2 / 3)); }), false},
  };
  for (const Case& c : cases) {
    CellsBuilder builder(c.cells.size());
    for (const Value& cell : c.cells) builder.push(cell);
    EXPECT_EQ(builder.size(), c.cells.size()) << c.name;
    const ColumnStore store = builder.finish();
    EXPECT_EQ(store.typed() != nullptr, c.compact) << c.name;
    EXPECT_EQ(shown(store.cells()), shown(c.cells)) << c.name;
  }
  // Texts pushed as bytes are the same cells as texts pushed as values.
  CellsBuilder by_text(4);
  for (const char* text : {"x", "y", "x", "a text longer than any inline one"}) by_text.push_text(text);
  EXPECT_EQ(shown(by_text.finish().cells()), shown({T("x"), T("y"), T("x"), T("a text longer than any inline one")}));
}

TEST(CellsBuilder, TurnsIntsIntoDecimalsOfTheSameDigits) {
  // In compact form, and after falling back to cells.
  for (const bool fall_back : {false, true}) {
    CellsBuilder builder;
    builder.push(B());
    builder.push(I(-12));
    if (fall_back) builder.push(Value::decimal(*Decimal::from_parts(u128(1) << 70, 0, false)));
    builder.ints_to_decimals();
    builder.push(D(125, 2));
    std::vector<Value> expected = {B(), D(-12, 0)};
    if (fall_back) expected.push_back(Value::decimal(*Decimal::from_parts(u128(1) << 70, 0, false)));
    expected.push_back(D(125, 2));
    const ColumnStore store = builder.finish();
    EXPECT_EQ(store.typed() == nullptr, fall_back);
    EXPECT_EQ(shown(store.cells()), shown(expected)) << fall_back;
  }
}

TEST(ColumnStore, CompactStoreMakesItsCellsOnceAndOnlyWhenRead) {
  std::vector<Value> cells = column(1'000, [](size_t r) { return r % 7 == 0 ? B() : D(int64_t(r) * 3, 2); });
  const std::vector<std::string> expected = shown(cells);
  const ColumnStore store = built_column(cells);
  ASSERT_TRUE(store.typed());
  EXPECT_EQ(store.size(), 1'000u);
  EXPECT_EQ(store.value_at(7).debug_text(), expected[7]);
  EXPECT_EQ(store.value_at(8).debug_text(), expected[8]);
  // Readers on two threads at once see one list.
  const std::vector<Value>* seen[2] = {};
  std::thread other([&] { seen[0] = &store.cells(); });
  seen[1] = &store.cells();
  other.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(shown(store.cells()), expected);
  EXPECT_TRUE(store.typed());  // kept beside the cells

  // Writing to a shared store changes only the writer's copy; a store
  // written to alone drops its compact form, which would no longer match.
  ColumnStore shared = store;
  shared.mutable_cells()[1] = I(5);
  EXPECT_EQ(store[1].debug_text(), expected[1]);
  EXPECT_FALSE(shared.typed());
  ColumnStore own = built_column({I(1), I(2)});
  own.mutable_cells().push_back(I(3));
  EXPECT_FALSE(own.typed());
  EXPECT_EQ(own.size(), 3u);

  const std::vector<size_t> rows = {999, 0, 1};
  const ColumnStore picked = store.gather(rows);
  ASSERT_TRUE(picked.typed());
  EXPECT_EQ(shown(picked.cells()), (std::vector<std::string>{expected[999], expected[0], expected[1]}));
  // A missing row (a left join's unmatched row) reads as blank, in either
  // form; all rows in order are the store itself.
  const std::vector<size_t> with_missing = {ColumnStore::kNoRow, 3, ColumnStore::kNoRow};
  const ColumnStore padded = store.gather(with_missing);
  ASSERT_TRUE(padded.typed());
  const std::string blank = B().debug_text();
  EXPECT_EQ(shown(padded.cells()), (std::vector<std::string>{blank, expected[3], blank}));
  const ColumnStore plain({Value::boolean(true), I(2)});
  const std::vector<size_t> plain_missing = {ColumnStore::kNoRow, 1};
  EXPECT_EQ(shown(plain.gather(plain_missing).cells()), (std::vector<std::string>{blank, I(2).debug_text()}));
  const std::vector<size_t> all = {0, 1};
  EXPECT_TRUE(plain.gather(all).shares_cells_with(plain));
  // Plain cells stay plain.
  EXPECT_FALSE(built_column({Value::boolean(true)}).typed());
}

// What a store holds is counted by its form (value_bytes.h): a run budget
// spends it, and a join bounds its result by it before picking any row.
TEST(ColumnStore, CountsTheBytesItHoldsInItsOwnForm) {
  struct Case {
    const char* name;
    std::vector<Value> cells;
    uint64_t bytes;
  };
  const Case cases[] = {
      {"ints", column(100, [](size_t r) { return I(int64_t(r)); }), 100 * 8},
      // Three words of blank bits cover rows 0 to 191.
      {"dates with blanks", column(130, [](size_t r) { return r == 129 ? B() : Day(int64_t(r)); }), 130 * 8 + 3 * 8},
      {"decimals of one scale", column(10, [](size_t r) { return D(int64_t(r), 2); }), 10 * 8},
      {"decimals of mixed scales", column(10, [](size_t r) { return D(int64_t(r), r % 2); }), 10 * (8 + 1)},
      // A code a row and a value for each of the three texts.
      {"repeated texts", column(100, [](size_t r) { return T(r % 3 ? "a" : r % 2 ? "b" : "c"); }), 100 * 4 + 3 * 32},
      {"plain cells", {Value::boolean(true), I(1), T("x")}, 3 * 32},
  };
  for (const Case& c : cases) {
    const ColumnStore store = built_column(c.cells);
    EXPECT_EQ(store.counted_bytes(), c.bytes) << c.name;
    // A pick of rows holds what was counted for it ahead, a missing row
    // (a left join's unmatched one) as a blank.
    std::vector<size_t> rows;
    for (size_t r = c.cells.size(); r-- > 1;) rows.push_back(r);
    for (const bool missing : {false, true}) {
      if (missing) rows.push_back(ColumnStore::kNoRow);
      EXPECT_EQ(store.gathered_bytes(rows.size(), missing), store.gather(rows).counted_bytes()) << c.name << missing;
    }
    // Cells made from a compact form are kept beside it, and counted.
    (void)store.cells();
    EXPECT_EQ(store.counted_bytes(), c.bytes + (store.typed() ? c.cells.size() * sizeof(Value) : 0)) << c.name;
  }
}

}  // namespace
}  // namespace zelk::values
