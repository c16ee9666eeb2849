// The currency table and the text of currency codes.
#include "engine/values/currency.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zelk::values {
namespace {

// Checks the currency table row by row, then the lookup over it, then the conversion between three
// raw bytes and text. The table must be in strictly ascending order of code, which also rules out
// duplicates. Two decimals are the default, and the sets below name the exceptions, so adding or
// removing a currency means updating the row count and perhaps a set.
TEST(CurrencyTest, TableIsSortedWithMinorUnits) {
  const std::set<std::string_view> none = {"BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW",
                                           "PYG", "RWF", "UGX", "VND", "VUV", "XAF", "XOF", "XPF"};
  const std::set<std::string_view> three = {"BHD", "IQD", "JOD", "KWD", "LYD", "OMR", "TND"};
  const auto table = CURRENCIES;
  // Fatal, because front() and back() on an empty table would be undefined.
  ASSERT_EQ(table.size(), 157u);
  EXPECT_EQ(table.front().code, "AED");
  EXPECT_EQ(table.back().code, "ZWG");
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    ASSERT_EQ(row.code.size(), 3u);
    for (char c : row.code) EXPECT_TRUE(c >= 'A' && c <= 'Z') << row.code;
    if (i > 0) {
      EXPECT_LT(table[i - 1].code, row.code);
    }
    int expected = none.count(row.code) ? 0 : three.count(row.code) ? 3 : row.code == "CLF" ? 4 : 2;
    EXPECT_EQ(row.minor_units, expected) << row.code;
  }
}

TEST(CurrencyTest, LookupIsExact) {
  struct Case {
    const char* code;
    int minor_units;  // -1: not found
  };
  // Matching is exact, with no case folding and no prefixes. "AAA" sorts before the first row and
  // "ZZZ" after the last, so the lookup is tried past both ends.
  const Case cases[] = {
      {"EUR", 2}, {"JPY", 0}, {"KWD", 3}, {"CLF", 4}, {"AED", 2}, {"ZWG", 2}, {"USD", 2},
      {"eur", -1}, {"XYZ", -1}, {"EU", -1}, {"EURO", -1}, {"", -1}, {"ZZZ", -1}, {"AAA", -1},
  };
  for (const auto& c : cases) {
    auto found = find_currency(c.code);
    EXPECT_EQ(found ? found->minor_units : -1, c.minor_units) << c.code;
  }
}

TEST(CurrencyTest, CodeTextIsUtf8OrQuestionMarks) {
  struct Case {
    std::array<uint8_t, 3> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{'E', 'U', 'R'}, "EUR"},
      {{0xC3, 0xA9, 'X'}, "\u00e9X"},      // two-byte sequence, then ASCII
      {{0xE2, 0x82, 0xAC}, "\u20ac"},      // one three-byte sequence
      {{0xFF, 'A', 'B'}, "???"},           // never valid
      {{'A', 0xC3, 'B'}, "???"},           // cut-off sequence
      {{0xC0, 0x80, 'A'}, "???"},          // overlong form
      {{0xED, 0xA0, 0x80}, "???"},         // surrogate
      {{0x80, 'A', 'B'}, "???"},           // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyCode{c.bytes}.text(), c.text);
  // Longer text is cut to its first three bytes.
  EXPECT_EQ(CurrencyCode::of("EURO").text(), "EUR");
  EXPECT_EQ(CurrencyCode::of("EUR"), (CurrencyCode{{'E', 'U', 'R'}}));
}

}  // namespace
}  // namespace zelk::values
