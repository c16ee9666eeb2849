// Bit strings and blobs: digit forms, hexadecimal forms and their refusals.
#include "engine/values/bits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

TEST(BitstringTest, ParseAcceptsOnlyBinaryDigits) {
  struct Case {
    const char* text;
    // An empty optional means the text must be refused, while an empty vector means it must parse
    // to a bit string of no digits, which is what "" expects.
    std::optional<std::vector<bool>> bits;
  };
  const Case cases[] = {
      {"1011", std::vector<bool>{true, false, true, true}},
      {"", std::vector<bool>{}},
      {"0", std::vector<bool>{false}},
      {"10 1", std::nullopt},
      {"0b101", std::nullopt},
      {"1_0", std::nullopt},
      {" 1", std::nullopt},
      {"12", std::nullopt},
      {"1\u0661", std::nullopt},  // an Arabic-Indic one is no binary digit
  };
  for (const auto& c : cases) {
    auto parsed = Bitstring::parse(c.text);
    // The assertion ends the test on a mismatch, so the expected bits below are dereferenced only
    // when both sides hold a value.
    ASSERT_EQ(parsed.has_value(), c.bits.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->bits, *c.bits) << c.text;
    }
  }
}

TEST(BitstringTest, DigitsRoundTrip) {
  // The first element is the leftmost digit. The outer parentheses keep the commas in the braces
  // from splitting the macro's arguments.
  EXPECT_EQ((Bitstring{{true, false, true, true}}).digits(), "1011");
  EXPECT_EQ(Bitstring{}.digits(), "");
  // "0000" must keep its leading zeros, and the last text has 19 digits, so a length that fills no
  // whole number of bytes must survive too.
  for (const char* text : {"0", "1", "0000", "1111000011110000111"})
    EXPECT_EQ(Bitstring::parse(text)->digits(), text);
}

TEST(BlobTest, FromHexReadsPairs) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  // Each pair gives one byte, high digit first, in either letter case: "0aFF" is 0x0a and 0xFF, so
  // 10 and 255.
  const Case cases[] = {
      {"0aFF", {10, 255}},
      {"", {}},
      {"00", {0}},
      {"DeadBeef", {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const auto& c : cases) EXPECT_EQ(Blob::from_hex(c.text).bytes, c.bytes) << c.text;
}

TEST(BlobTest, FromHexRefusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Positions start at 0 and name the first bad character: "0a0b:c" has an even length and four
  // good digits, so the colon is reported at 4.
  const Case cases[] = {
      {"abc", "Hexadecimal input must contain an even number of digits."},
      {"0", "Hexadecimal input must contain an even number of digits."},
      // The length is checked in bytes before any character is looked at.
      {"\u00e90", "Hexadecimal input must contain an even number of digits."},
      {"0g", "Invalid hexadecimal character at position 1."},
      {"g0", "Invalid hexadecimal character at position 0."},
      {"0x0a", "Invalid hexadecimal character at position 1."},
      {"0a 0", "Invalid hexadecimal character at position 2."},
      {"0a0b:c", "Invalid hexadecimal character at position 4."},
      // Positions count characters, not bytes: "é" is two bytes.
      {"\u00e9\u00e9", "Invalid hexadecimal character at position 0."},
      {"0\u00e90", "Invalid hexadecimal character at position 1."},
  };
  for (const auto& c : cases) {
    try {
      Blob::from_hex(c.text);
      // Reached only when nothing was thrown; it records the failure without stopping, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, c.message) << c.text;
      EXPECT_EQ(e.category, ErrorCategory::Value) << c.text;
    }
  }
}

TEST(BlobTest, HexIsLowerCasePairs) {
  EXPECT_EQ((Blob{{10, 255}}).hex(), "0aff");
  EXPECT_EQ(Blob{}.hex(), "");
  std::vector<uint8_t> all(256);
  // The index is wider than a byte because a uint8_t counter would wrap from 255 to 0 and never
  // reach 256.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Blob::from_hex(Blob{all}.hex()).bytes, all);
}

}  // namespace
}  // namespace zelk::values
