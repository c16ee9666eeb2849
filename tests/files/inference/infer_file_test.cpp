// Reports of real files through the cell reader: reader failures unchanged,
// declared columns, and remembered reports that never outlive the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/inference/inference.h"
#include "files/readers/cells.h"
#include "files/readers/temp_folder.h"

namespace zelk::csv_inference {
namespace {

using tabular::testing_support::TabularTest;

// Writes small CSV files into the fixture's folder, infers their columns through infer_csv and
// infer_file, and compares either whole reports or the one-line schema string that types_of makes
// of them. error_of turns a thrown InferenceError into its text, so failures compare like plain
// values. One test rewrites a file under the same name between calls, so a report remembered from
// the old contents would show as a wrong type.
class InferFileTest : public TabularTest {
 protected:
  static std::string types_of(const std::vector<ColumnReport>& reports) { return schema_string(reports); }

  static std::string error_of(const std::string& path, const std::optional<std::string>& sheet,
                              std::span<const DeclaredColumn> declared) {
    // Only InferenceError is turned into text; an exception of another type leaves the helper and
    // fails the test.
    try {
      infer_file(path, sheet, declared);
    } catch (const InferenceError& error) {
      return error.text;
    }
    return "no error";
  }
};

TEST_F(InferFileTest, EveryColumnInHeaderOrder) {
  const std::string path = write("sales.csv",
                                 "Order ID,Shipped At,Load,Amount,Note\n"
                                 "1,2024-01-05 10:00,12 t,$5,\n"
                                 "2,2024-01-06 11:30,3.5t,7 EUR,late\n"
                                 "3,,\"12.5   t\",N/A\n");  // a short row
  const auto reports = infer_csv(path, {});
  // The "_id" suffix demotes order_id to text though its cells are digits. The blank in row 4
  // makes shipped_at optional, and the field missing from the short row does the same for note,
  // next to its blank in row 2.
  EXPECT_EQ(types_of(reports), "order_id:text, shipped_at:datetime?, load:tonnage, amount:text, note:text?");
  EXPECT_EQ(reports[2].confidence, "high");
  // The header is row 1, so the third record is row 4. Two of the three amounts look numeric,
  // enough for a break to be reported.
  EXPECT_EQ(reports[3].numeric_break, (NumericBreak{4, "N/A"}));

  const std::vector<DeclaredColumn> declared = {{"amount", "currency?"}};
  const auto with_schema = infer_file(path, std::nullopt, declared);
  EXPECT_EQ(with_schema[3], (ColumnReport{"amount", "currency?", "Declared in the schema", std::nullopt, "high"}));
  // Remembered reports are per declared columns: the plain ones are unchanged.
  EXPECT_EQ(infer_csv(path, {}), reports);
}

TEST_F(InferFileTest, FailuresNamePathAndCause) {
  const std::string path = write("p.csv", "a,b,c\n1,2,3\n");
  const std::vector<DeclaredColumn> declared = {{"total", "int"}};
  EXPECT_EQ(error_of(path, std::nullopt, declared), path + ": no column named \"total\" in the header (a, b, c)");
  EXPECT_EQ(error_of(path, "Sheet1", {}), path + ": only a spreadsheet (.xlsx, .ods, …) has sheets");
  const std::string missing = (root_ / "missing.csv").string();
  // Only the path in front is compared; the wording of the cause is left open.
  EXPECT_TRUE(error_of(missing, std::nullopt, {}).starts_with(missing + ": ")) << error_of(missing, std::nullopt, {});
}

TEST_F(InferFileTest, ARewrittenFileIsInferredAgain) {
  const std::string path = write("data.csv", "qty\n1\n2\n");
  EXPECT_EQ(types_of(infer_csv(path, {})), "qty:int");
  EXPECT_EQ(types_of(infer_csv(path, {})), "qty:int");
  write("data.csv", "qty\n1\nmany\nfew\n");
  // One number among three values is under half, so the column is plain text.
  EXPECT_EQ(types_of(infer_csv(path, {})), "qty:text");
  // Dropped from the cell cache, the file is read and inferred afresh.
  tabular::cache_clear();
  EXPECT_EQ(types_of(infer_csv(path, {})), "qty:text");
}

}  // namespace
}  // namespace zelk::csv_inference
