// The cell tests one by one, the name hints, and the texts that connect
// reports to loading (the schema text and a report's type).
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "files/inference/inference.h"
#include "engine/values/date_time_format.h"

namespace zelk::csv_inference {
namespace {

// The type is a plain string rather than a Candidate, so a row can also ask about names that
// inference never picks, such as "text" or "Int", and expect false.
struct FitCase {
  std::string_view type;
  std::string_view cell;
  bool fits;
};

// The types differ in what they tolerate, so a rule can't be carried from one to another. A
// decimal takes ".5" and an exponent, but currency refuses "$.5" and "$1e3". Tonnage allows spaces
// and tabs before its "t", percent allows no gap, and currency allows spaces but no tab before the
// code. Case is ignored for booleans only, not for "t" or "USD".
TEST(FitsTest, EachShapeWithItsAsymmetries) {
  // The two long int rows sit on either side of the smallest signed 64-bit value:
  // -9223372036854775808 fits, and one less does not.
  const FitCase cases[] = {
      {"int", "0", true},
      {"int", "-12", true},
      {"int", "+5", false},
      {"int", "-", false},
      {"int", "1_000", false},
      {"int", "-9223372036854775808", true},
      {"int", "-9223372036854775809", false},
      {"decimal", "-0.25", true},
      {"decimal", ".5", true},
      {"decimal", "1.5e3", true},
      {"decimal", "2E-4", true},
      {"decimal", "+5", false},
      {"decimal", "e5", false},
      {"decimal", "1_000", false},
      {"decimal", "1.2.3", false},
      {"decimal", "--5", false},
      {"percent", "12.5%", true},
      {"percent", "-3%", true},
      {"percent", "12 %", false},
      {"percent", "%", false},
      {"tonnage", "12.5t", true},
      {"tonnage", "12.5 \t t", true},
      {"tonnage", "12T", false},
      {"tonnage", "t", false},
      {"tonnage", " t", false},
      {"boolean", "tRuE", true},
      {"boolean", "FALSE", true},
      {"boolean", "yes", false},
      {"boolean", "1", false},
      {"date", "2024-02-29", true},
      {"date", "2023-02-29", false},
      {"date", "2024-1-5", false},
      {"date", "2024-13-01", false},
      {"time", "23:59:59.123", true},
      {"time", "7:05", true},
      {"time", "24:00", false},
      {"time", "10", false},
      {"datetime", "2024-01-05 10:00", true},
      {"datetime", "2024-01-05 10:00:30", true},
      {"datetime", "2024-01-05T10:00:30", false},
      {"datetime", "2024-01-05", false},
      {"currency", "$12.50", true},
      {"currency", "-$3", true},
      {"currency", "12.50 USD", true},
      {"currency", "12.50   JPY", true},
      {"currency", "$1,200", false},
      {"currency", "USD 12", false},
      {"currency", "12 usd", false},
      {"currency", "12 XYZ", false},
      {"currency", "$.5", false},
      {"currency", "$-3", false},
      {"currency", "$1e3", false},
      {"currency", "$", false},
      {"currency", "12\tUSD", false},
      {"currency", "12 USDX", false},
      // Names inference never chooses.
      {"text", "a", false},
      {"duration", "1d", false},
      {"Int", "1", false},
  };
  // All rows share this one assertion, so the streamed type and cell are what tell a failing row
  // apart.
  for (const auto& c : cases) EXPECT_EQ(fits(c.type, c.cell), c.fits) << c.type << " " << c.cell;
}

// The expected answer comes from parse_date itself, so this holds the two readers in agreement
// instead of fixing a verdict for each date.
TEST(FitsTest, PlainDatesFitExactlyWhenThePatternReadsThem) {
  // Each text is ten bytes long, so length alone can't settle any of them. "2024-1-005" has the
  // right length but its second dash is one place early.
  for (std::string_view text : {"2024-01-05", "2024-02-29", "2023-02-29", "2024-04-31", "2024-13-01", "2024-00-10",
                                "2024-01-00", "0000-01-01", "0001-01-01", "9999-12-31", "2024-1-005", "2024/01/05"})
    EXPECT_EQ(fits("date", text), values::parse_date(text, "%Y-%m-%d").has_value()) << text;
}

// An affix counts only with its underscore: "is_paid" agrees with boolean but "island" does not,
// and "updated_at" agrees with date but a bare "at" does not. An unknown type gives false, not an
// error.
TEST(FitsTest, NameAgreesByHintWordAndAffix) {
  const struct {
    std::string_view name;
    std::string_view type;
    bool agrees;
  } cases[] = {
      {"is_paid", "boolean", true},     {"has_vat", "boolean", true},    {"enabled", "boolean", true},
      {"this_flag", "boolean", true},   {"island", "boolean", false},    {"num_items", "int", true},
      {"quantity", "decimal", true},    {"updated_at", "date", true},    {"ship_on", "datetime", true},
      {"birthday", "time", true},       {"at", "date", false},           {"unit_price", "currency", true},
      {"tax_rate", "percent", true},    {"tons_loaded", "tonnage", true}, {"gross_mass", "tonnage", true},
      {"customer_id", "int", false},    {"qty", "text", false},          {"qty", "nonsense", false},
  };
  for (const auto& c : cases) EXPECT_EQ(name_agrees(c.name, c.type), c.agrees) << c.name << " " << c.type;
}

TEST(SchemaTextTest, ReportTypesAndSchemaString) {
  using values::Type;
  EXPECT_EQ(column_type("int"), Type::flat("int"));
  // The trailing "?" turns into a union with the blank type, and to_string folds that union back
  // into "?".
  EXPECT_EQ(column_type("currency?"), Type::union_of({Type::flat("currency"), Type::flat(Type::kBlank)}));
  EXPECT_EQ(column_type("text?").to_string(), "text?");

  const std::vector<ColumnReport> reports = {
      {"id", "int", "", std::nullopt, "medium"},
      {"amount", "currency?", "", std::nullopt, "high"},
      {"note", "text?", "", std::nullopt, "high"},
  };
  // Only the name and type reach the text, in report order; the confidence words leave no trace.
  EXPECT_EQ(schema_string(reports), "id:int, amount:currency?, note:text?");
  // No reports give an empty text, with no stray separator.
  EXPECT_EQ(schema_string({}), "");
}

}  // namespace
}  // namespace zelk::csv_inference
