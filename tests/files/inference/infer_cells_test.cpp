// A table's reports: header names in snake_case form, declared columns taken
// unread, short rows, and a declared name the header lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/inference/inference.h"
#include "files/readers/cells_rows.h"

namespace zelk::csv_inference {
namespace {

using tabular::testing_support::cells_of;
using tabular::testing_support::Rows;

TEST(InferCellsTest, HeadersBecomeSnakeCaseNames) {
  const std::vector<std::string> headers = {"CustomerID", "Unit Price ($)", "When"};
  const Rows rows = {{"1", "$2", "2024-01-05"}, {"2", "$3.50"}};  // a short row
  const auto reports = infer_cells("a.csv", cells_of(headers, rows), {});
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], (ColumnReport{"customerid", "int", "All values whole numbers", std::nullopt, "medium"}));
  EXPECT_EQ(reports[1], (ColumnReport{"unit_price", "currency",
                                      "All values $-prefixed or with an ISO currency code; name agrees", std::nullopt,
                                      "high"}));
  EXPECT_EQ(reports[2], (ColumnReport{"when", "date?", "All values ISO dates", std::nullopt, "medium"}));
  EXPECT_EQ(schema_string(reports), "customerid:int, unit_price:currency, when:date?");
}

TEST(InferCellsTest, NoRowsGiveEmptyColumns) {
  const std::vector<std::string> headers = {"a"};
  const auto reports = infer_cells("a.csv", cells_of(headers, {}), {});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (ColumnReport{"a", "text?", "Every cell is empty", std::nullopt, "low"}));
  EXPECT_TRUE(infer_cells("empty.csv", cells_of({}, {}), {}).empty());
}

TEST(InferCellsTest, DeclaredColumnsAreTakenUnread) {
  const std::vector<std::string> headers = {"amount", "Total Amount", "note"};
  const Rows rows = {{"not money", "5", "x"}};
  const std::vector<DeclaredColumn> declared = {
      {"Amount", "currency"}, {"total_amount", "decimal?"}, {"AMOUNT", "int"}};
  const auto reports = infer_cells("a.csv", cells_of(headers, rows), declared);
  ASSERT_EQ(reports.size(), 3u);
  // The first pair of the same snake_case form wins; the type text is kept as written.
  EXPECT_EQ(reports[0], (ColumnReport{"amount", "currency", "Declared in the schema", std::nullopt, "high"}));
  EXPECT_EQ(reports[1], (ColumnReport{"total_amount", "decimal?", "Declared in the schema", std::nullopt, "high"}));
  EXPECT_EQ(reports[2].type, "text");
}

TEST(InferCellsTest, DeclaredNameMissingFromTheHeader) {
  const std::vector<std::string> headers = {"a", "B c", ""};
  const std::vector<DeclaredColumn> declared = {{"b_c", "int"}, {"to\"tal", "int"}, {"x", "int"}};
  try {
    infer_cells("data/p.csv", cells_of(headers, {}), declared);
    FAIL() << "expected an error";
  } catch (const InferenceError& error) {
    // The first missing name, quoted with escapes; the headers as read.
    EXPECT_EQ(error.text, "data/p.csv: no column named \"to\\\"tal\" in the header (a, B c, )");
  }
}

}  // namespace
}  // namespace zelk::csv_inference
