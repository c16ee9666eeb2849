// Which number formats make a number a date-time.
#include "tabular/date_formats.h"

#include <gtest/gtest.h>

namespace zelk::tabular {
namespace {

TEST(DateFormatsTest, BuiltInIds) {
  for (std::uint32_t id = 0; id < 200; ++id) {
    const bool date = (id >= 14 && id <= 22) || id == 45 || id == 47;
    EXPECT_EQ(is_builtin_date_format(id), date) << id;
    EXPECT_EQ(is_date_format(id, ""), date) << id;
  }
}

TEST(DateFormatsTest, Codes) {
  struct Case {
    const char* code;
    bool date;
  };
  const Case cases[] = {
      {"yyyy-mm-dd", true},
      {"DD/MM/YYYY", true},
      {"hh:mm:ss", true},
      {"h AM/PM", true},
      {"0 am/pm", true},
      {"[$-409]mmmm d, yyyy", true},  // a locale in brackets, a date outside
      {"[Red]dd", true},
      {"[h]:mm:ss", false},            // elapsed time reads as a number
      {"[mm]:ss", false},
      {"[SS].00", false},
      {"General", false},
      {"0.00E+00", false},
      {"#,##0.00_);[Red](#,##0.00)", false},
      {"0.00 \"days\"", false},        // letters in quotes are shown, not dates
      {"0\\h", false},                 // an escaped letter too
      {"[$EUR] #,##0", false},
      {"_-* #,##0_-;-* #,##0_-", false},
      {"0 \"unclosed", false},
      {"@", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_date_format_code(c.code), c.date) << c.code;
  }
  // A workbook's own code for an id wins over the built-in meaning of the id.
  EXPECT_FALSE(is_date_format(14, "0.00"));
  EXPECT_TRUE(is_date_format(164, "d-mmm"));
}

}  // namespace
}  // namespace zelk::tabular
