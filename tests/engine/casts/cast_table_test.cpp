// The cast table: which conversions exist, their result types, and the one
// key registered twice.
#include "engine/casts/cast_table.h"

#include <gtest/gtest.h>

#include "cast_test_support.h"

namespace zelk::ops::cast_testing {
namespace {

// Pins the table of casts: its size, which source and target names have a row, the result type
// each row declares, and what the converters do with values already of the target type. Lookups go
// by a pair of type names and give a null pointer when there is no row. The size is exact, so
// adding or removing a key means changing the number here as well.
TEST(CastTableTest, HoldsNinetyKeys) { EXPECT_EQ(cast_rules().size(), 90u); }

TEST(CastTableTest, RowsAndResultTypes) {
  struct Case {
    const char* source;
    const char* target;
    const char* result;  // null: no such cast
  };
  // A row exists for one direction only: char to int is present, yet boolean to int is not. The
  // result type can differ from the target, as duration to year gives a duration. The last two
  // rows show that names match by exact case.
  const Case cases[] = {
      {"date", "monthname", "text"},
      {"date", "week", "int"},
      {"date", "datetime", "datetime"},
      {"datetime", "time", "time"},
      {"time", "duration", "duration"},
      {"duration", "year", "duration"},
      {"duration", "duration", "duration"},
      {"duration", "int", "int"},
      {"int", "char", "char"},
      {"int", "percent", "percent"},
      {"decimal", "fraction", "fraction"},
      {"fraction", "int", "int"},
      {"percent", "decimal", "decimal"},
      {"text", "currency", "currency"},
      {"text", "container", "container"},
      {"char", "int", "int"},
      {"container", "text", "text"},
      {"blank", "text", "text"},
      {"complex", "text", "text"},
      {"int", "int", "int"},
      {"decimal", "decimal", "decimal"},
      {"text", "text", "text"},
      {"date", "date", "date"},
      {"time", "time", "time"},
      {"datetime", "datetime", "datetime"},
      {"fraction", "fraction", "fraction"},
      {"bitstring", "bitstring", "bitstring"},
      {"color", "color", "color"},
      {"blob", "blob", "blob"},
      // Conversions that do not exist.
      {"boolean", "int", nullptr},
      {"char", "decimal", nullptr},
      {"text", "fraction", nullptr},
      {"text", "tonnage", nullptr},
      {"text", "percent", nullptr},
      {"currency", "tonnage", nullptr},
      {"int", "complex", nullptr},
      {"int", "boolean", nullptr},
      {"container", "int", nullptr},
      {"time", "date", nullptr},
      {"date", "hour", nullptr},
      {"duration", "fraction", nullptr},
      {"Int", "text", nullptr},
      {"int", "TEXT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
    const CastRule* rule = find_cast(c.source, c.target);
    if (c.result == nullptr) {
      EXPECT_EQ(rule, nullptr);
      continue;
    }
    // The assertion must come before the row is read, since a missing row would otherwise be
    // dereferenced.
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->result, values::Type::flat(c.result));
    EXPECT_TRUE(rule->converter);
  }
}

// Identity rows give back an equal value; the duration row is the one that
// clears the display unit, not an identity.
TEST(CastTableTest, IdentitiesAndTheDurationRow) {
  const Value samples[] = {Value::integer(3),
                           dec("1.50"),
                           Value::text("t"),
                           date("2024-02-29"),
                           time("10:00:00"),
                           datetime("2024-02-29T10:00:00"),
                           Value::fraction({1, 3}),
                           Value::bitstring({{true, false}}),
                           Value::color({1, 2, 3, 255}),
                           Value::blob({{1, 2}})};
  for (const Value& v : samples) {
    // The name is taken from the value itself, so this also checks that type_of spells each type
    // the way the table's keys do.
    const std::string type = values::type_of(v).to_string();
    EXPECT_TRUE(cast(v, type, type) == v) << type;
  }
  // Comparing the text pins the trailing zero, so a cast that reduced 1.50 to 1.5 would be caught.
  EXPECT_EQ(cast(dec("1.50"), "decimal", "decimal").as_decimal().to_string(), "1.50");
  // The 90 minutes go in with Minute as display unit and must come out with the same length and no
  // unit. expect_same is needed because it compares the unit separately.
  const Value shown = cast(duration(0, 90 * kMinute, DurationUnit::Minute), "duration", "duration");
  expect_same(shown, duration(0, 90 * kMinute));
}

TEST(CastTableTest, ConvertersOutliveTheLookup) {
  // Copies the converter handle out of the row. A count of at least 2 shows that the copy shares
  // ownership with another holder, and the call must work through the copy alone.
  Converter kept = find_cast("int", "decimal")->converter;
  EXPECT_TRUE((*kept)(Value::integer(4)) == dec("4"));
  EXPECT_GE(kept.use_count(), 2);
}

}  // namespace
}  // namespace zelk::ops::cast_testing
