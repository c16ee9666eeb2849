// Group numbers against a plain scan: each row's group is the first earlier
// row whose key cells are equal under the match asked for, over keys whose
// hashes are made in different ways (ints, short and long texts, decimals of
// different scales, blanks, dates), by one key column and by two, and by
// columns in compact form.
#include "engine/functions/tables/grouping/group_ids.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/functions/registry/value_hash.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Table;
using values::Type;
using values::Value;

Value dec(int64_t mantissa, uint32_t scale) { return Value::decimal(*Decimal::from_mantissa_scale(mantissa, scale)); }

// A key cell for row r: texts of 0 to 40 bytes that differ in their first,
// middle or last byte only, ints, the decimal 1.5 at two scales beside the
// int 1 and the decimal 1, blanks and dates.
Value key_cell(size_t r) {
  const size_t pick = r * 7 % 23;
  const std::string base(r * 5 % 41, 'a');
  switch (pick % 8) {
    case 0: return Value::text(base);
    case 1: return Value::text(base.empty() ? "z" : "z" + base.substr(1));
    case 2: return Value::text(base.size() < 2 ? "y" : base.substr(0, base.size() - 1) + "y");
    case 3: return Value::integer(static_cast<int64_t>(r % 13) - 6);
    case 4: return r % 2 ? dec(15, 1) : dec(150, 2);
    case 5: return r % 3 == 0 ? Value::integer(1) : dec(1, 0);
    case 6: return Value::blank();
    default: return Value::date(*values::Date::from_days(static_cast<int64_t>(r % 5)));
  }
}

TEST(GroupIds, MatchAPlainScanOfTheKeys) {
  constexpr size_t kRows = 3'000;
  std::vector<Value> first, second, texts, ints;
  for (size_t r = 0; r < kRows; ++r) {
    first.push_back(key_cell(r));
    second.push_back(r % 4 == 0 ? Value::text("x") : Value::integer(static_cast<int64_t>(r % 3)));
    // Columns a load keeps in compact form: texts (short and long) and
    // ints, blank now and then, blank first.
    texts.push_back(r % 7 == 0 ? Value::blank() : Value::text(std::string(r * 3 % 11 * 4, 't')));
    ints.push_back(r % 9 == 0 ? Value::blank() : Value::integer(static_cast<int64_t>(r % 17) - 8));
  }
  std::vector<values::ColumnStore> stores;
  stores.emplace_back(std::move(first));
  stores.emplace_back(std::move(second));
  stores.push_back(values::testing::built_column(texts));
  stores.push_back(values::testing::built_column(ints));
  ASSERT_TRUE(stores[2].typed() && stores[3].typed());
  const Table table = Table::make(
      {{"a", Type::flat("any")}, {"b", Type::flat("any")}, {"c", Type::flat("any")}, {"d", Type::flat("any")}},
      std::move(stores));
  const std::vector<std::vector<size_t>> column_sets = {{0}, {0, 1}, {}, {2}, {3}, {2, 3}};
  for (const KeyMatch match : {KeyMatch::ByKey, KeyMatch::ByValue}) {
    const auto same = [&](const Value& a, const Value& b) {
      return match == KeyMatch::ByKey ? key_equal(a, b) : value_equal(a, b);
    };
    for (const std::vector<size_t>& columns : column_sets) {
      const GroupIds groups = group_ids(table, columns, match);
      ASSERT_EQ(groups.of_row.size(), kRows);
      std::vector<size_t> expected_first;
      for (size_t r = 0; r < kRows; ++r) {
        size_t g = 0;
        for (; g < expected_first.size(); ++g) {
          bool equal = true;
          for (const size_t c : columns)
            equal = equal && same(table.columns[c][expected_first[g]], table.columns[c][r]);
          if (equal) break;
        }
        if (g == expected_first.size()) expected_first.push_back(r);
        ASSERT_EQ(groups.of_row[r], g) << "row " << r << " by " << columns.size() << " columns";
      }
      EXPECT_EQ(groups.first_row, expected_first);
      size_t total = 0;
      for (const size_t size : groups.sizes) total += size;
      EXPECT_EQ(total, kRows);
    }
  }
}

}  // namespace
}  // namespace zelk::eval
