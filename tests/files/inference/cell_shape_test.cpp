// The plain shapes a tally reads in one look: each shaped text fits exactly
// the candidates the cell tests say it fits, and reads as the value the
// engine's own readers give.
#include <gtest/gtest.h>

#include <charconv>
#include <string_view>

#include "files/inference/candidates.h"
#include "files/inference/column_tally.h"
#include "engine/values/date_time_format.h"

namespace zelk::csv_inference {
namespace {

// The candidates a text fits, each cell test asked in turn.
std::uint16_t tested_one_by_one(std::string_view text) {
  std::uint16_t fits = 0;
  for (unsigned c = 0; c <= static_cast<unsigned>(Candidate::Tonnage); ++c)
    if (row_of(static_cast<Candidate>(c)).fits(text)) fits |= candidate_bit(static_cast<Candidate>(c));
  return fits;
}

TEST(CellShapeTest, ShapesFitWhatTheCellTestsFit) {
  struct Case {
    std::string_view text;
    Shape shape;
  };
  const Case cases[] = {
      {"0", Shape::Int},
      {"-0", Shape::Int},
      {"007", Shape::Int},
      {"123456789012345678", Shape::Int},
      {"-999999999999999999", Shape::Int},
      {"2024010512", Shape::Int},  // ten digits, no date
      {"-123456789", Shape::Int},
      {"1234567890123456789", Shape::Other},  // one digit too many for one look
      {"0.5", Shape::Decimal},
      {"-0.00", Shape::Decimal},
      {"12.50", Shape::Decimal},
      {"1234567.89", Shape::Decimal},  // ten bytes, no date
      {"0.00000000000000001", Shape::Decimal},
      {"1.2345678901234567890", Shape::Other},
      {".5", Shape::Other},
      {"5.", Shape::Other},
      {"1.2.3", Shape::Other},
      {"-", Shape::Other},
      {"+5", Shape::Other},
      {"1e3", Shape::Other},
      {"2024-01-05", Shape::Date},
      {"2020-02-29", Shape::Date},
      {"0001-01-01", Shape::Date},
      {"2021-02-29", Shape::Other},  // no such day
      {"2024-13-01", Shape::Other},
      {"2024-1-05x", Shape::Other},
      {"R0101", Shape::Other},
      {"$5.00", Shape::Other},
      {"12%", Shape::Other},
      {"TRUE", Shape::Other},
      // Words fit none of the numeric-looking candidates; these come close.
      {"ab cd", Shape::Other},
      {"net", Shape::Other},
      {"x%", Shape::Other},
      {"abcdefghij", Shape::Other},
      {"abcdefghijk", Shape::Other},
      {"$x", Shape::Other},
      {"-x", Shape::Other},
      {".x", Shape::Other},
      {"5 USD", Shape::Other},
      {"12.5 t", Shape::Other},
  };
  std::uint16_t numeric_looking = 0;
  for (Candidate c : NUMERIC_LOOKING) numeric_looking |= candidate_bit(c);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ShapedCell shaped = shape_of(c.text);
    EXPECT_EQ(shaped.shape, c.shape);
    EXPECT_EQ(fitting(c.text, shaped, kAllCandidates), tested_one_by_one(c.text));
    EXPECT_EQ(fitting(c.text, shaped, numeric_looking), tested_one_by_one(c.text) & numeric_looking);
    switch (shaped.shape) {
      case Shape::Int: {
        std::int64_t n = 0;
        std::from_chars(c.text.data(), c.text.data() + c.text.size(), n);
        EXPECT_EQ(shaped.integer, n);
        break;
      }
      case Shape::Decimal:
        // The same digits, places and sign as the decimal reader's.
        EXPECT_TRUE(shaped.decimal.identical(*values::Decimal::parse(c.text)));
        break;
      case Shape::Date:
        EXPECT_EQ(shaped.date, *values::parse_date(c.text, "%Y-%m-%d"));
        break;
      case Shape::Other:
        break;
    }
  }
}

TEST(CellShapeTest, AWholeNumberAsADecimalReadsItsDigits) {
  for (std::string_view text : {"0", "-0", "42", "-999999999999999999"}) {
    SCOPED_TRACE(text);
    const ShapedCell shaped = shape_of(text);
    ASSERT_EQ(shaped.shape, Shape::Int);
    EXPECT_TRUE(values::Decimal::from_i64(shaped.integer).identical(*values::Decimal::parse(text)));
  }
}

}  // namespace
}  // namespace zelk::csv_inference
