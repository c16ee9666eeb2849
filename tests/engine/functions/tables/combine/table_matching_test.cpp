// distinct, count_distinct, lookup and inner_join over a generated table whose
// key column mixes the kinds keys meet (ints, decimals written at two
// scales, short and long texts, blanks), each against the same answer worked
// out the plain way, from the value_key texts of the cells. The functions
// hash a column at a time and fetch index slots ahead of the row they probe;
// a fault there loses or invents matches that a few hand-made rows miss.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/functions/tables/combine/table_combine.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::testing::arguments;
using values::Decimal;
using values::Table;

constexpr size_t kRows = 3'000;

// The type of the mixed key column.
Type key_type() {
  return Type::union_of({Type::flat("int"), Type::flat("decimal"), Type::flat("text"), Type::flat("blank")});
}

Value I(int64_t v) { return Value::integer(v); }
Value T(std::string_view text) { return Value::text(text); }

// A key cell for the number v (below 200): five kinds, each with repeats.
Value key_cell(uint64_t v) {
  switch (v % 5) {
    case 0: return I(static_cast<int64_t>(v % 40));
    case 1: {
      // 1.5 and 1.50 alike: the same decimal at one or two places.
      const uint64_t tenths = v % 30;
      std::string text = fmt::format("{}.{}", tenths / 10, tenths % 10);
      if (v % 2) text += '0';
      return Value::decimal(*Decimal::parse(text));
    }
    case 2: return T(fmt::format("k{}", v % 35));
    case 3: return T(fmt::format("a key text long enough to be kept outside the cell, number {}", v % 25));
    default: return Value::blank();
  }
}

// id: the row number; k: the mixed key; m: a small int.
Table generated() {
  std::vector<Value> ids;
  std::vector<Value> keys;
  std::vector<Value> small;
  uint64_t state = 12345;
  for (size_t r = 0; r < kRows; ++r) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const uint64_t v = state >> 33;
    ids.push_back(I(static_cast<int64_t>(r)));
    keys.push_back(key_cell(v % 200));
    small.push_back(I(static_cast<int64_t>((v >> 8) % 3)));
  }
  return Table::make({{"id", Type::flat("int")}, {"k", key_type()}, {"m", Type::flat("int")}},
                     {std::move(ids), std::move(keys), std::move(small)});
}

std::vector<std::string> key_texts(const values::ColumnStore& column) {
  std::vector<std::string> out;
  for (const Value& v : column) out.push_back(value_key(v));
  return out;
}

std::vector<int64_t> ints(const values::ColumnStore& column) {
  std::vector<int64_t> out;
  for (const Value& v : column) out.push_back(v.as_int());
  return out;
}

TEST(TableMatching, DistinctKeepsTheFirstRowOfEachKey) {
  const Table table = generated();
  for (const std::vector<std::string>& names :
       std::vector<std::vector<std::string>>{{"k"}, {"k", "m"}, {"m"}, {"id", "k"}}) {
    const std::vector<size_t> columns = column_indices(table, names);
    std::set<std::vector<std::string>> seen;
    std::vector<int64_t> expected;
    for (size_t r = 0; r < kRows; ++r)
      if (seen.insert(row_key(table, columns, r)).second) expected.push_back(static_cast<int64_t>(r));
    std::vector<Value> args{Value::table(table)};
    for (const std::string& name : names) args.push_back(T(name));
    const Table kept = table_ops::distinct_impl(args).as_table();
    EXPECT_EQ(ints(kept.columns[0]), expected) << fmt::format("{}", fmt::join(names, ", "));
  }
}

TEST(TableMatching, DistinctValuesAndTheirCountFollowTheKeys) {
  const Table table = generated();
  const Value column = Value::column(values::Column{"k", table.columns[1].cells(), key_type()});
  std::set<std::string> seen;
  std::vector<std::string> expected;
  size_t filled = 0;
  for (const Value& cell : table.columns[1]) {
    if (!seen.insert(value_key(cell)).second) continue;
    expected.push_back(value_key(cell));
    if (!cell.is_blank()) ++filled;
  }
  std::vector<std::string> got;
  const Value distinct = table_ops::distinct_impl(arguments({column}));
  for (const Value& v : distinct.as_array().values) got.push_back(value_key(v));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(table_ops::count_distinct_impl(arguments({column})).as_int(), static_cast<int64_t>(filled));
}

TEST(TableMatching, LookupFetchesEveryMatchOfEachKey) {
  const Table table = generated();
  const Value input = Value::table(Table::make({{"k", key_type()}}, {table.columns[1]}));
  // The first row of each key as a reference of unique keys, and the whole
  // table as one whose keys repeat.
  const std::vector<std::string> keys = key_texts(table.columns[1]);
  std::map<std::string, std::vector<int64_t>> rows_of;
  std::vector<Value> unique_keys;
  std::vector<Value> unique_rows;
  for (size_t r = 0; r < kRows; ++r) {
    auto& rows = rows_of[keys[r]];
    if (rows.empty()) {
      unique_keys.push_back(table.columns[1][r]);
      unique_rows.push_back(I(static_cast<int64_t>(r)));
    }
    rows.push_back(static_cast<int64_t>(r));
  }
  const Value unique = Value::table(
      Table::make({{"k", key_type()}, {"id", Type::flat("int")}}, {std::move(unique_keys), std::move(unique_rows)}));
  const Table single = table_verbs::lookup_impl(arguments({input, T("k"), unique, T("k"), T("id")})).as_table();
  const Value collect = Value::enum_value(values::EnumValue{"DuplicateKeys", "Collect", 1, false});
  const Table all =
      table_verbs::lookup_impl(arguments({input, T("k"), Value::table(table), T("k"), T("id"), collect})).as_table();
  for (size_t r = 0; r < kRows; ++r) {
    const std::vector<int64_t>& rows = rows_of[keys[r]];
    EXPECT_EQ(single.columns[1][r].as_int(), rows.front()) << r;
    std::vector<int64_t> fetched;
    for (const Value& v : all.columns[1][r].as_array().values) fetched.push_back(v.as_int());
    EXPECT_EQ(fetched, rows) << r;
  }
}

TEST(TableMatching, InnerJoinPairsEqualNonBlankKeysInRowOrder) {
  const Table table = generated();
  // The second table: the keys of the first 300 rows, repeats and blanks
  // among them, numbered by their row.
  constexpr size_t kRight = 300;
  std::vector<Value> right_keys(table.columns[1].begin(), table.columns[1].begin() + kRight);
  std::vector<Value> right_rows;
  for (size_t j = 0; j < kRight; ++j) right_rows.push_back(I(static_cast<int64_t>(j)));
  const Value right = Value::table(
      Table::make({{"k", key_type()}, {"j", Type::flat("int")}}, {right_keys, std::move(right_rows)}));
  const std::vector<std::string> keys = key_texts(table.columns[1]);
  std::vector<int64_t> expected_left;
  std::vector<int64_t> expected_right;
  for (size_t i = 0; i < kRows; ++i) {
    if (table.columns[1][i].is_blank()) continue;
    for (size_t j = 0; j < kRight; ++j) {
      if (keys[j] != keys[i]) continue;
      expected_left.push_back(static_cast<int64_t>(i));
      expected_right.push_back(static_cast<int64_t>(j));
    }
  }
  const Table joined = table_ops::join_impl("inner", {Value::table(table), right, T("k")}).as_table();
  ASSERT_EQ(joined.schema.size(), 4U);
  EXPECT_EQ(ints(joined.columns[0]), expected_left);
  EXPECT_EQ(ints(joined.columns[3]), expected_right);
}

}  // namespace
}  // namespace zelk::eval
