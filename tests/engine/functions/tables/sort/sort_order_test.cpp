// The row order of a table sort against a plain stable insertion sort with
// the per-pair comparator, on generated keys with blanks, duplicates, equal
// values of different scales, texts sharing prefixes and mixed directions.
// The keys reach each way the order is built: offset ranks of ints, dates
// and decimals, dense ranks when those are too wide or refused (decimals
// beyond 64 bits, the whole int range), codes too wide to share a word with
// the row number, and keys too many for one code; and each again from
// compact table columns.
#include "engine/functions/tables/sort/sort_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "engine/functions/registry/helpers.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Value;

constexpr size_t kRows = 1500;

Value dec(const std::string& text) { return Value::decimal(*Decimal::parse(text)); }

struct Columns {
  std::vector<Value> texts, ints, decimals, numbers, dates, unique, blanks, mixed, wide, huge_decimals, days;
};

Columns generate() {
  std::mt19937 random(35);
  auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
  const std::vector<std::string> texts = {"",    "a",   "ab",  "abc", "abd", "B",  "b",
                                          "ab\xc3\xa9", std::string(30, 'x') + "1", std::string(30, 'x') + "2",
                                          std::string(30, 'x')};
  const std::vector<int64_t> ints = {0, -1, 1, 7, 7, -7, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max()};
  const std::vector<std::string> decimals = {"1.5", "1.50", "-0.01", "0", "0.00", "999.99", "-999.99", "2"};
  Columns c;
  for (size_t r = 0; r < kRows; ++r) {
    const bool blank = pick(10) == 0;
    c.texts.push_back(blank ? Value::blank() : Value::text(texts[pick(texts.size())]));
    c.ints.push_back(pick(12) == 0 ? Value::blank() : Value::integer(ints[pick(ints.size())]));
    c.decimals.push_back(pick(8) == 0 ? Value::blank() : dec(decimals[pick(decimals.size())]));
    // ints and decimals in one column compare exactly with each other
    c.numbers.push_back(pick(2) == 0 ? Value::integer(static_cast<int64_t>(pick(5))) : dec(decimals[pick(4)]));
    c.dates.push_back(pick(9) == 0 ? Value::blank() : Value::date(*values::Date::from_ymd(2024, static_cast<uint32_t>(1 + pick(3)), 1)));
    c.unique.push_back(Value::integer(static_cast<int64_t>(random())));
    c.blanks.push_back(Value::blank());
    // texts and ints have no order between them
    c.mixed.push_back(pick(2) == 0 ? Value::integer(static_cast<int64_t>(pick(3))) : Value::text(texts[pick(4)]));
    // a range of about 2^62: offset ranks too wide to share a word with the row
    const auto signed_wide = static_cast<int64_t>((uint64_t{random()} << 30) ^ random()) << 1;
    c.wide.push_back(pick(10) == 0 ? Value::blank() : Value::integer(signed_wide / 2));
    // mantissas past int64 at the shared scale, and equal values at other scales
    const std::vector<std::string> huge = {"79228162514264337593543950335", "-9223372036854775808", "0.1", "0.10",
                                           "9223372036854775807", "-0.000000000000000000000000001"};
    c.huge_decimals.push_back(pick(7) == 0 ? Value::blank() : dec(huge[pick(huge.size())]));
    c.days.push_back(pick(20) == 0 ? Value::blank()
                                   : Value::date(*values::Date::from_days(static_cast<int64_t>(pick(3000)) - 1000)));
  }
  return c;
}

bool goes_before(std::span<const SortKey> keys, size_t later, size_t earlier) {
  for (const SortKey& key : keys) {
    const Value& a = key.cells[later];
    const Value& b = key.cells[earlier];
    if (a.is_blank() || b.is_blank()) {
      if (a.is_blank() && b.is_blank()) continue;
      return b.is_blank();
    }
    const auto c = compare_values(a, b);
    if (c == std::partial_ordering::less) return !key.descending;
    if (c == std::partial_ordering::greater) return key.descending;
  }
  return false;
}

std::vector<size_t> reference(std::span<const SortKey> keys) {
  std::vector<size_t> order(kRows);
  for (size_t r = 0; r < kRows; ++r) order[r] = r;
  for (size_t i = 1; i < kRows; ++i)
    for (size_t j = i; j > 0 && goes_before(keys, order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
  return order;
}

TEST(SortOrder, MatchesAStableInsertionSort) {
  const Columns c = generate();
  struct Case {
    const char* name;
    std::vector<SortKey> keys;
  };
  const std::vector<Case> cases = {
      {"texts ascending", {{c.texts, false}}},
      {"texts descending, ints ascending", {{c.texts, true}, {c.ints, false}}},
      {"ints descending, decimals ascending", {{c.ints, true}, {c.decimals, false}}},
      {"decimals descending, texts, ints descending", {{c.decimals, true}, {c.texts, false}, {c.ints, true}}},
      {"ints with decimals, dates descending", {{c.numbers, false}, {c.dates, true}}},
      {"an all-blank key, then texts descending", {{c.blanks, true}, {c.texts, true}}},
      {"dates over years, then unique ints", {{c.days, false}, {c.unique, false}}},
      {"unique ints descending alone", {{c.unique, true}}},
      {"wide ints, then texts", {{c.wide, false}, {c.texts, false}}},
      {"decimals past 64 bits descending, then dates", {{c.huge_decimals, true}, {c.days, false}}},
      // offset ranges multiply past 64 bits, dense ranks fit
      {"unique ints, then wide ints descending", {{c.unique, false}, {c.wide, true}}},
      // seven keys of ~1,500 values each overflow one 64-bit code
      {"too many distinct tuples for one code",
       {{c.texts, true}, {c.unique, false}, {c.unique, true}, {c.unique, false}, {c.unique, true}, {c.unique, false},
        {c.unique, true}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(sorted_rows(test.keys, kRows), reference(test.keys)) << test.name;
    // The same keys as table columns, compact wherever a load would make
    // them so (the mixed and huge ones stay cells).
    std::vector<values::ColumnStore> stores;
    stores.reserve(test.keys.size());
    std::vector<SortKey> as_columns;
    for (const SortKey& key : test.keys) {
      stores.push_back(values::testing::built_column({key.cells.begin(), key.cells.end()}));
      as_columns.push_back(SortKey{{}, key.descending, &stores.back()});
    }
    EXPECT_EQ(sorted_rows(as_columns, kRows), reference(test.keys)) << test.name << ", as table columns";
  }
}

TEST(SortOrder, KeysWithoutAnOrderStillGiveEveryRowOnce) {
  const Columns c = generate();
  const std::vector<SortKey> keys = {{c.mixed, false}, {c.ints, true}};
  std::vector<size_t> order = sorted_rows(keys, kRows);
  std::sort(order.begin(), order.end());
  for (size_t r = 0; r < kRows; ++r) ASSERT_EQ(order[r], r);
}

}  // namespace
}  // namespace zelk::eval
