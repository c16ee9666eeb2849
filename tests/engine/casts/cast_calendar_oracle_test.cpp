// Date casts and day counts against Python's datetime module on generated
// dates (gen_calendar_cases.py writes the table at build time).
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "cast_test_support.h"
#include "engine/operators/duration_kernels.h"

namespace zelk::ops::cast_testing {
namespace {

// Compares date casts and date differences with a tab-separated table of expected answers. Each
// line is split into fields and its first field picks the check: P compares the parts of one date,
// D subtracts two dates and then adds the difference back. The two row kinds are counted so that a
// table with too few rows fails.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // On the last field tab is npos, so the length is far too large and substr cuts it at the end
    // of the line. An empty line still yields one empty field, so f[0] exists.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

int64_t number(std::string_view text) {
  int64_t value = 0;
  // The result code is not read; text that does not parse leaves the value at 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(CastCalendarOracleTest, MatchesPythonDatetime) {
  std::ifstream file(std::string(ZELK_TEST_BUILD_DIR) + "/oracles/cast_calendar_cases.tsv");
  ASSERT_TRUE(file) << "the oracle table is missing";
  int parts = 0, differences = 0;
  for (std::string line; std::getline(file, line);) {
    const auto f = split_tabs(line);
    SCOPED_TRACE(line);
    if (f[0] == "P") {
      ASSERT_EQ(f.size(), 9u);
      const Value d = date(f[1]);
      const struct {
        const char* target;
        Value expected;
      } expectations[] = {
          {"year", Value::integer(number(f[2]))}, {"month", Value::integer(number(f[3]))},
          {"day", Value::integer(number(f[4]))},  {"weekday", Value::integer(number(f[5]))},
          {"week", Value::integer(number(f[6]))}, {"monthname", Value::text(f[7])},
          {"dayname", Value::text(f[8])},
      };
      for (const auto& e : expectations) EXPECT_TRUE(cast(d, "date", e.target) == e.expected) << e.target;
      ++parts;
    } else if (f[0] == "D") {
      ASSERT_EQ(f.size(), 4u);
      const Value a = date(f[1]);
      const Value b = date(f[2]);
      const i128 days = number(f[3]);
      // The table's count is the first date minus the second, and the result must also carry Day
      // as its display unit.
      expect_same(date_subtract_date(a, b), duration(0, days * kDay, DurationUnit::Day));
      // Adding the difference back lands on the later date.
      EXPECT_TRUE(date_add_duration(b, duration(0, days * kDay)) == a);
      ++differences;
    }
  }
  // Without these minimums an empty or cut-off table would pass with nothing compared.
  EXPECT_GT(parts, 1000);
  EXPECT_GT(differences, 1000);
}

}  // namespace
}  // namespace zelk::ops::cast_testing
