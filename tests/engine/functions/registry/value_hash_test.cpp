// Both hash pairs against their definitions: key equality against equal
// value_key texts, value equality against Value::eq; equal values must hash
// alike under each.
#include "engine/functions/registry/value_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/values/cells_builder.h"
#include "engine/values/collection.h"
#include "engine/values/quantity.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Type;
using values::Value;

constexpr values::i128 kMinute = 60'000'000'000;

Value dec(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }
Value duration(int64_t months, values::i128 nanos, std::optional<values::DurationUnit> unit = std::nullopt) {
  return Value::duration(values::Duration{months, nanos, unit});
}
Value quantity(std::string_view amount, values::Unit unit) {
  return Value::quantity(values::Quantity::make(*Decimal::parse(amount), unit));
}
Value array(std::vector<Value> items, std::string_view element) {
  return Value::array(values::Array{std::move(items), Type::flat(element)});
}

constexpr std::string_view kLong = "a text long enough to live outside the value, twice over";

// An array holding the value twice: one part, shared.
Value twice(const Value& part) { return array({part, part}, "array"); }

// Values chosen so that the two equalities disagree on some pairs: an int and
// an equal decimal, scales of one decimal (bare and nested), a duration in
// two display units, quantities of one amount in different units, blank and
// the text "b".
std::vector<Value> cases() {
  const auto eur = values::Unit::money(values::CurrencyCode::of("EUR"));
  return {
      Value::integer(1),
      dec("1.0"),
      dec("1.5"),
      dec("1.50"),
      dec("-0.00"),
      dec("0"),
      Value::integer(0),
      duration(0, 90 * kMinute, values::DurationUnit::Minute),
      duration(0, 90 * kMinute, values::DurationUnit::Hour),
      duration(1, 0),
      quantity("5", values::Unit::percent()),
      quantity("5", values::Unit::tonnage()),
      quantity("12.50", eur),
      quantity("12.5", eur),
      quantity("12.5", values::Unit::money(values::CurrencyCode::of("GBP"))),
      Value::blank(),
      Value::text("b"),
      Value::text("a much longer text that lives outside the value"),
      Value::boolean(true),
      Value::date(*values::Date::from_days(19'000)),
      Value::time(*values::Time::from_hms(13, 5, 0)),
      Value::character(values::Char{'b'}),
      array({dec("1.5"), dec("2")}, "decimal"),
      array({dec("1.50"), dec("2")}, "decimal"),
      array({array({dec("1.5")}, "decimal")}, "array"),
      array({array({dec("1.500")}, "decimal")}, "array"),
      array({Value::integer(1)}, "int"),
      array({}, "int"),
      // Nested values whose parts are shared, and their equals built apart:
      // their keys are read a piece at a time, shared parts taken once.
      twice(twice(array({Value::text(kLong)}, "text"))),
      array({array({array({Value::text(kLong)}, "text"), array({Value::text(kLong)}, "text")}, "array"),
             array({array({Value::text(kLong)}, "text"), array({Value::text(kLong)}, "text")}, "array")},
            "array"),
      twice(twice(array({Value::text(std::string(kLong) + "!")}, "text"))),
      twice(array({Value::text(kLong), Value::text("b")}, "text")),
      twice(array({Value::text(std::string(kLong) + "\"b"), Value::text("")}, "text")),
      Value::struct_value(values::StructValue{"P", {{"a", twice(array({Value::integer(1)}, "int"))}}}),
      Value::struct_value(values::StructValue{"P", {{"a", array({array({Value::integer(1)}, "int"),
                                                                 array({Value::integer(1)}, "int")}, "array")}}}),
  };
}

TEST(ValueHash, KeyPairAgreesWithValueKeyTexts) {
  const auto values = cases();
  for (const Value& a : values) {
    for (const Value& b : values) {
      const bool same_key = value_key(a) == value_key(b);
      EXPECT_EQ(key_equal(a, b), same_key) << a.debug_text() << " vs " << b.debug_text();
      if (same_key) {
        EXPECT_EQ(key_hash(a), key_hash(b)) << a.debug_text() << " vs " << b.debug_text();
      }
    }
  }
}

// A tower of arrays, each holding the one below twice, names its bottom
// 2^60 times in its key: the key is hashed and compared a shared part at a
// time, a tower built apart matching, one differing at its bottom not.
TEST(ValueHash, KeysOfTowersOfSharedPartsAreReadAPartAtATime) {
  const auto tower = [](std::string_view bottom) {
    Value v = array({Value::text(bottom)}, "text");
    for (int level = 0; level < 60; ++level) v = twice(v);
    return v;
  };
  const Value a = tower(kLong);
  const Value b = tower(kLong);
  const Value c = tower(std::string(kLong) + ".");
  EXPECT_TRUE(key_equal(a, a));
  EXPECT_TRUE(key_equal(a, b));
  EXPECT_EQ(key_hash(a), key_hash(b));
  EXPECT_FALSE(key_equal(a, c));
  EXPECT_NE(key_hash(a), key_hash(c));
}

TEST(ValueHash, ValuePairAgreesWithEq) {
  const auto values = cases();
  for (const Value& a : values) {
    for (const Value& b : values) {
      EXPECT_EQ(value_equal(a, b), a.eq(b)) << a.debug_text() << " vs " << b.debug_text();
      if (a.eq(b)) {
        EXPECT_EQ(value_hash(a), value_hash(b)) << a.debug_text() << " vs " << b.debug_text();
      }
    }
  }
}

TEST(ValueHash, PairsDifferWhereTheirDefinitionsDo) {
  // 1.5 and 1.50 nested in arrays: one value, two keys (the debug texts keep
  // the scale).
  const Value a = array({dec("1.5")}, "decimal");
  const Value b = array({dec("1.50")}, "decimal");
  EXPECT_TRUE(value_equal(a, b));
  EXPECT_FALSE(key_equal(a, b));
  // A duration's display unit: one key and one value.
  EXPECT_TRUE(key_equal(duration(0, 90 * kMinute, values::DurationUnit::Minute),
                        duration(0, 90 * kMinute, values::DurationUnit::Hour)));
  // An int and an equal decimal match under neither.
  EXPECT_FALSE(key_equal(Value::integer(1), dec("1")));
  EXPECT_FALSE(value_equal(Value::integer(1), dec("1")));
}

TEST(ValueHash, RowsMatchCellByCellAcrossTables) {
  const auto left = values::Table::make({{"k", Type::flat("decimal")}, {"n", Type::flat("int")}},
                                        {{dec("1.5"), dec("2")}, {Value::integer(1), Value::integer(2)}});
  const auto right = values::Table::make({{"n", Type::flat("int")}, {"k", Type::flat("decimal")}},
                                         {{Value::integer(1), Value::integer(3)}, {dec("1.50"), dec("2")}});
  const std::vector<size_t> left_columns{0, 1};
  const std::vector<size_t> right_columns{1, 0};
  const RowRef l0{&left, left_columns, 0};
  const RowRef r0{&right, right_columns, 0};
  const RowRef r1{&right, right_columns, 1};
  EXPECT_TRUE(row_keys_equal(l0, r0));
  EXPECT_EQ(row_key_hash(l0), row_key_hash(r0));
  EXPECT_TRUE(row_values_equal(l0, r0));
  EXPECT_EQ(row_value_hash(l0), row_value_hash(r0));
  EXPECT_FALSE(row_keys_equal(l0, r1));
  EXPECT_FALSE(row_values_equal(RowRef{&left, left_columns, 1}, r1));
  // Rows seen through different numbers of columns never match.
  EXPECT_FALSE(row_keys_equal(l0, RowRef{&right, std::span(right_columns).first(1), 0}));
}

TEST(ValueHash, EveryByteOfATextTakesPartInItsHash) {
  // Texts are read a word at a time, the tail as overlapping words: a byte
  // that no read covered would let texts differing only there collide.
  // Lengths cross each width the reads switch at, inline and on the heap.
  for (size_t length = 0; length <= 40; ++length) {
    std::string text(length, 'a');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    const size_t base = key_hash(Value::text(text));
    for (size_t at = 0; at < length; ++at) {
      std::string changed = text;
      changed[at] = '#';
      EXPECT_NE(key_hash(Value::text(changed)), base) << "length " << length << ", byte " << at;
    }
    EXPECT_NE(key_hash(Value::text(text + '\0')), base) << "length " << length << " and a zero byte more";
  }
}

TEST(ValueHash, ColumnWiseRowHashesAreTheRowHashes) {
  // One column of each kind the row hashes take inline or hand on.
  const auto table = values::Table::make(
      {{"t", Type::flat("text")}, {"n", Type::flat("int")}, {"d", Type::flat("decimal")}},
      {{Value::text("short"), Value::text("a text long enough to live outside the value"), Value::blank()},
       {Value::integer(-4), Value::blank(), Value::integer(0)},
       {dec("1.50"), dec("1.5"), dec("-0.00")}});
  for (const std::vector<size_t>& columns : std::vector<std::vector<size_t>>{{0}, {2, 1}, {0, 1, 2}, {}}) {
    const std::vector<size_t> hashes = row_key_hashes(table, columns);
    ASSERT_EQ(hashes.size(), 3U);
    for (size_t r = 0; r < 3; ++r) EXPECT_EQ(hashes[r], row_key_hash(RowRef{&table, columns, r})) << r;
  }
}

// A column both as a load keeps it (compact where it fits) and as plain
// cells.
struct BothForms {
  values::Table compact;
  values::Table plain;
};

BothForms both_forms(const std::vector<std::vector<Value>>& columns) {
  std::vector<values::SchemaEntry> schema;
  std::vector<values::ColumnStore> compact;
  for (size_t c = 0; c < columns.size(); ++c) {
    schema.emplace_back("c" + std::to_string(c), Type::flat("int"));
    values::CellsBuilder builder(columns[c].size());
    for (const Value& cell : columns[c]) builder.push(cell);
    compact.push_back(builder.finish());
  }
  return {values::Table::make(schema, std::move(compact)), values::Table::make(schema, columns)};
}

TEST(ValueHash, KeyColumnsMatchTheCellsWhateverTheirForm) {
  const Value blank = Value::blank();
  const Value day = Value::date(*values::Date::from_days(19'000));
  const Value other_day = Value::date(*values::Date::from_days(-3));
  // Texts repeat so that the column keeps codes; decimals mix scales (1.5
  // and 1.50 are one key) and signs of zero; ints sit beside equal
  // decimals, which are other keys.
  const std::vector<std::vector<Value>> columns = {
      {Value::text("a"), Value::text("b"), blank, Value::text("a"), Value::text("b"), Value::text("a"), blank,
       Value::text("b")},
      {Value::integer(1), Value::integer(-1), Value::integer(1), blank, Value::integer(1), Value::integer(1),
       blank, Value::integer(-1)},
      {dec("1.5"), dec("1.50"), dec("-0.00"), dec("0"), blank, dec("1.5"), dec("2"), dec("1.500")},
      {day, other_day, day, blank, day, day, blank, other_day},
      {dec("1"), Value::integer(1), dec("1"), blank, Value::integer(1), dec("1"), Value::integer(1), blank},
      {Value::text("x"), Value::text("x"), Value::text("y"), blank, Value::text("x"), Value::text("x"), blank,
       Value::text("y")},
  };
  const BothForms tables = both_forms(columns);
  ASSERT_NE(tables.compact.columns[0].typed(), nullptr);
  ASSERT_NE(tables.compact.columns[2].typed(), nullptr);
  ASSERT_NE(tables.compact.columns[3].typed(), nullptr);
  ASSERT_EQ(tables.compact.columns[4].typed(), nullptr);  // ints and decimals stay cells
  // A filtered copy of the compact table: other stores, equal texts coded
  // alike.
  const std::vector<size_t> reversed{7, 6, 5, 4, 3, 2, 1, 0};
  values::Table picked = tables.compact;
  for (auto& column : picked.columns) column = column.gather(reversed);

  const size_t rows = columns[0].size();
  for (const std::vector<size_t>& keys :
       std::vector<std::vector<size_t>>{{0}, {1}, {2}, {3}, {4}, {0, 5}, {0, 1}, {2, 0, 3}, {0, 1, 2, 3, 4, 5}}) {
    const KeyColumns plain(tables.plain, keys);
    const KeyColumns compact(tables.compact, keys);
    const KeyColumns other(picked, keys);
    const std::vector<size_t> expected = row_key_hashes(tables.plain, keys);
    EXPECT_EQ(plain.hashes(), expected);
    EXPECT_EQ(compact.hashes(), expected);
    // Texts alone number their keys.
    EXPECT_EQ(compact.key_numbers() != 0, (keys == std::vector<size_t>{0} || keys == std::vector<size_t>{0, 5}));
    EXPECT_EQ(plain.key_numbers(), 0U);
    for (size_t i = 0; i < rows; ++i) {
      EXPECT_EQ(compact.hash(i), expected[i]);
      EXPECT_EQ(plain.hash(i), expected[i]);
      EXPECT_EQ(compact.any_blank(i), plain.any_blank(i));
      for (size_t j = 0; j < rows; ++j) {
        const bool same = row_keys_equal(RowRef{&tables.plain, keys, i}, RowRef{&tables.plain, keys, j});
        const bool reversed_same =
            row_keys_equal(RowRef{&tables.plain, keys, i}, RowRef{&tables.plain, keys, rows - 1 - j});
        EXPECT_EQ(compact.same(i, compact, j), same) << "rows " << i << ", " << j;
        EXPECT_EQ(compact.same(i, plain, j), same) << "rows " << i << ", " << j;
        EXPECT_EQ(plain.same(i, compact, j), same) << "rows " << i << ", " << j;
        EXPECT_EQ(compact.same(i, other, j), reversed_same) << "rows " << i << ", " << j;
        if (compact.key_numbers() != 0) {
          EXPECT_LT(compact.key_number(i), compact.key_numbers());
          EXPECT_EQ(compact.key_number(i) == compact.key_number(j), same) << "rows " << i << ", " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelk::eval
