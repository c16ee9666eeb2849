// One column's report from its cell texts: the candidate orders, the
// leading-zero rule, the name hints and demotions, and the numeric break.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/inference/inference.h"

namespace zelk::csv_inference {
namespace {

struct ColumnCase {
  std::string_view name;
  std::vector<std::string_view> cells;
  std::string_view type;
  std::string_view reason;
  std::string_view confidence;
  std::optional<NumericBreak> numeric_break = std::nullopt;
};

void expect_reports(const std::vector<ColumnCase>& cases) {
  for (const auto& c : cases) {
    std::string trace(c.name);
    for (auto cell : c.cells) trace += " | " + std::string(cell);
    SCOPED_TRACE(trace);
    const ColumnReport r = infer_column(c.name, c.cells);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.confidence, c.confidence);
    EXPECT_EQ(r.numeric_break, c.numeric_break);
  }
}

TEST(InferColumnTest, WholeNumbersByName) {
  expect_reports({
      {"qty", {"1", "2", ""}, "int?", "All values whole numbers; name agrees", "high"},
      {"customer_id", {"1", "2", ""}, "text?", "All digits; demoted by name", "low"},
      {"total", {"1", "2", ""}, "int?", "All values whole numbers", "medium"},
      {"zip", {"12345", "90210"}, "text", "All digits; demoted by name", "low"},
      {"order_ref", {"17"}, "text", "All digits; demoted by name", "low"},
      // Only the exact names and the suffixes demote.
      {"zipcode", {"12345"}, "int", "All values whole numbers", "medium"},
      {"customerid", {"7", "8"}, "int", "All values whole numbers", "medium"},
      {"customer_count", {"7"}, "int", "All values whole numbers; name agrees", "high"},
      // A demotion name keeps a decimal column a decimal.
      {"code", {"1.5"}, "decimal", "All values numbers", "medium"},
      {"n", {"-9223372036854775808", "9223372036854775807"}, "int", "All values whole numbers", "medium"},
      {"n", {"9223372036854775808"}, "decimal", "All values numbers", "medium"},
  });
}

TEST(InferColumnTest, CandidatesInOrder) {
  expect_reports({
      {"x", {"TRUE", "false"}, "boolean", "All values true/false", "medium"},
      {"is_open", {"True"}, "boolean", "All values true/false; name agrees", "high"},
      {"x", {"yes", "no"}, "text", "Non-numeric values", "high"},
      {"x", {"1", "2.5", "-0.25", ".5", "1.5e3"}, "decimal", "All values numbers", "medium"},
      {"x", {"2024-01-05", "2024-12-31"}, "date", "All values ISO dates", "medium"},
      {"birthday", {"2024-01-05"}, "date", "All values ISO dates; name agrees", "high"},
      {"x", {"2024-01-05 10:00", "2024-01-05 10:00:30.25"}, "datetime", "All values ISO date-times", "medium"},
      {"updated_at", {"2024-01-05 10:00"}, "datetime", "All values ISO date-times; name agrees", "high"},
      {"x", {"2024-01-05T10:00", "2024-01-05T10:00:00"}, "text", "Non-numeric values", "high"},
      {"x", {"01:30", "02:45"}, "time", "All values times of day", "medium"},
      {"start_time", {"01:30", "02:45:10"}, "time", "All values times of day; name agrees", "high"},
      {"x", {"$5", "7 EUR", "-$3", "12.50 USD"}, "currency", "All values $-prefixed or with an ISO currency code",
       "medium"},
      {"price", {"$5"}, "currency", "All values $-prefixed or with an ISO currency code; name agrees", "high"},
      {"x", {"5%", "12.5%"}, "percent", "All values %-suffixed", "medium"},
      {"x", {"12 %"}, "text", "Non-numeric values", "high"},
      {"x", {"12 t", "12.5   t", "3.5t"}, "tonnage", "All values t-suffixed (tonnes)", "medium"},
      {"tons_loaded", {"3t"}, "tonnage", "All values t-suffixed (tonnes); name agrees", "high"},
  });
}

TEST(InferColumnTest, BlanksAndTrimming) {
  expect_reports({
      {"x", {"", "  ", "\t"}, "text?", "Every cell is empty", "low"},
      {"x", {}, "text?", "Every cell is empty", "low"},
      {"x", {"  1 ", "2\t"}, "int", "All values whole numbers", "medium"},
      {"x", {" ", "2024-01-05"}, "date?", "All values ISO dates", "medium"},
  });
}

TEST(InferColumnTest, LeadingZerosKeepIdentifiersText) {
  expect_reports({
      {"x", {"02134", "10001"}, "text", "Leading zeros; kept as text", "low"},
      {"x", {"-01", "5"}, "text", "Leading zeros; kept as text", "low"},
      {"x", {"00"}, "text", "Leading zeros; kept as text", "low"},
      // 0 and 0.5 have no leading zero.
      {"x", {"0", "0.5"}, "decimal", "All values numbers", "medium"},
      // Other candidates are still tried: 01:30 is a time, 05% a percent.
      {"x", {"01:30"}, "time", "All values times of day", "medium"},
      {"x", {"05%"}, "percent", "All values %-suffixed", "medium"},
  });
}

TEST(InferColumnTest, NumericBreakNamesTheFirstOddCell) {
  expect_reports({
      {"price", {"1.5", "2", "N/A"}, "text", "Looked numeric; row 4 is \"N/A\"", "low", NumericBreak{4, "N/A"}},
      // Blank rows count in the row number; the text is trimmed and quoted with escapes.
      {"amount",
       {"1", "", " say \"hi\" ", "2", "x"},
       "text?",
       "Looked numeric; row 4 is \"say \\\"hi\\\"\"",
       "low",
       NumericBreak{4, "say \"hi\""}},
      // Half counts as looking numeric; mixed numeric shapes count too.
      {"x", {"1", "a"}, "text", "Looked numeric; row 3 is \"a\"", "low", NumericBreak{3, "a"}},
      {"x", {"$1", "5%", "2 t", "2024-01-05", "b"}, "text", "Looked numeric; row 6 is \"b\"", "low",
       NumericBreak{6, "b"}},
      // A long odd cell is named by its first 256 bytes, cut between characters.
      {"x", {"1", std::string(255, 'a') + "é" + std::string(5000, 'b')}, "text",
       "Looked numeric; row 3 is \"" + std::string(255, 'a') + "…\"", "low", NumericBreak{3, std::string(255, 'a') + "…"}},
      // Fewer than half.
      {"x", {"a", "b", "1"}, "text", "Non-numeric values", "high"},
      // Every value looks numeric but no single candidate fits all.
      {"x", {"2024-01-05", "3.5"}, "text", "Non-numeric values", "high"},
      {"x", {"007", "a"}, "text", "Looked numeric; row 3 is \"a\"", "low", NumericBreak{3, "a"}},
      {"x", {"007", "$5"}, "text", "Leading zeros; kept as text", "low"},
      // Times and booleans do not look numeric.
      {"x", {"10:00", "1"}, "text", "Looked numeric; row 2 is \"10:00\"", "low", NumericBreak{2, "10:00"}},
  });
}

// A number no decimal holds as written looks numeric all the same, so a
// column of them breaks at the first; the largest decimal stands for ∞.
TEST(InferColumnTest, NumbersNoDecimalHoldsBreakTheColumn) {
  expect_reports({
      {"x", {"2.5", "1e-30", "1e-31"}, "text", "Looked numeric; row 3 is \"1e-30\"", "low", NumericBreak{3, "1e-30"}},
      {"x", {"1e-30", "1E-31"}, "text", "Looked numeric; row 2 is \"1e-30\"", "low", NumericBreak{2, "1e-30"}},
      {"x", {"1.5", "79228162514264337593543950335"}, "text", "Looked numeric; row 3 is \"79228162514264337593543950335\"",
       "low", NumericBreak{3, "79228162514264337593543950335"}},
      {"x", {"-79228162514264337593543950335", "1"}, "text",
       "Looked numeric; row 2 is \"-79228162514264337593543950335\"", "low",
       NumericBreak{2, "-79228162514264337593543950335"}},
      {"x", {"1", "1e400", "-2.5e+999"}, "text", "Looked numeric; row 3 is \"1e400\"", "low", NumericBreak{3, "1e400"}},
      // One below the largest is a decimal like any other.
      {"x", {"79228162514264337593543950334"}, "decimal", "All values numbers", "medium"},
      // Words still count against: one number of three.
      {"x", {"a", "b", "1e-30"}, "text", "Non-numeric values", "high"},
      {"x", {"1e-30", "1e", "e5", "1.2.3"}, "text", "Non-numeric values", "high"},
  });
}

// A column of dates or date-times but for days that do not exist gives the
// reason any text column gets, its break naming the first such day for
// loading's warning; any other odd cell makes it an ordinary break.
TEST(InferColumnTest, DaysThatDoNotExistBreakDatesAndDateTimes) {
  expect_reports({
      {"d", {"2024-01-05", "2023-02-29", "2024-01-06", "2023-04-31"}, "text", "Looked numeric; row 3 is \"2023-02-29\"",
       "low", NumericBreak{3, "2023-02-29", true}},
      {"d", {"1900-02-29", "", "1900-03-01"}, "text?", "Looked numeric; row 2 is \"1900-02-29\"", "low",
       NumericBreak{2, "1900-02-29", true}},
      // Fewer than half the cells are dates, and date-times look numeric to
      // none of the candidates: the reason of a column of words.
      {"d", {"2023-02-29", "2023-02-30", "2024-01-06"}, "text", "Non-numeric values", "high",
       NumericBreak{2, "2023-02-29", true}},
      {"at", {"2024-01-05 10:00", "1900-02-29 00:00:00", "2024-01-06 11:30:15.5"}, "text", "Non-numeric values", "high",
       NumericBreak{3, "1900-02-29 00:00:00", true}},
      // No such month or day of any month: an ordinary break.
      {"d", {"2024-01-05", "2024-13-01"}, "text", "Looked numeric; row 3 is \"2024-13-01\"", "low",
       NumericBreak{3, "2024-13-01"}},
      {"d", {"2024-01-05", "2024-01-32"}, "text", "Looked numeric; row 3 is \"2024-01-32\"", "low",
       NumericBreak{3, "2024-01-32"}},
      // A missing day of the other kind, or a word after it, is no column of days.
      {"d", {"2024-01-05", "2023-02-29 10:00"}, "text", "Looked numeric; row 3 is \"2023-02-29 10:00\"", "low",
       NumericBreak{3, "2023-02-29 10:00"}},
      {"d", {"2024-01-05", "2023-02-30", "x"}, "text", "Non-numeric values", "high"},
      {"d", {"2024-01-05", "2023-02-30", "2024-01-05 10:00"}, "text", "Non-numeric values", "high"},
  });
}

}  // namespace
}  // namespace zelk::csv_inference
