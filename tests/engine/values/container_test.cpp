// Container numbers: check digits against an independent oracle, parsing,
// the checked constructor and every refusal with its message.
#include "engine/values/container.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

// The message of the error `op` raises; container errors carry no category.
std::string error_of(const std::function<void()>& op) {
  // The operation runs inside this call, so the lambdas below may capture loop variables by
  // reference.
  try {
    op();
  } catch (const ExpressionError& e) {
    // An empty category is part of the contract checked here, unlike the Value category that the
    // colour errors carry. The check isn't fatal, so the message is still returned and compared.
    EXPECT_EQ(e.category, std::nullopt) << e.message;
    return e.message;
  }
  return "(no error)";
}

TEST(ContainerTest, CheckDigitsMatchTheOracle) {
  // Rows printed by container_oracle.py. CSQU3054383 is the standard's own
  // example, BICU1234565 and MSKU9070323 are published real-world numbers;
  // MSCU000006 leaves remainder 10, which gives 0.
  struct Case {
    const char* code;
    uint32_t digit;
  };
  // The digit is a weighted sum modulo 11, with 10 turned into 0. For ABCJ000000 the letters count
  // 10, 12, 13 and 20 with weights 1, 2, 4 and 8: 10 + 24 + 52 + 160 = 246, and 246 modulo 11 is
  // 4. Letter values skip multiples of 11, which is why B is 12 and not 11.
  const Case cases[] = {
      {"CSQU305438", 3}, {"MSCU123456", 6}, {"MAEU789012", 0}, {"HLXU314159", 7},
      {"TGHU271828", 9}, {"OOLU000001", 3}, {"CMAU999999", 2}, {"TCNU424242", 0},
      {"ABCJ000000", 4}, {"XYZZ654321", 0}, {"QZXU123457", 3}, {"MSCU000006", 0},
      {"BICU123456", 5}, {"MSKU907032", 3},
  };
  for (const auto& c : cases) {
    std::string code = c.code;
    // The free function and the static member must agree on a well-formed code.
    EXPECT_EQ(container_check_digit(code), c.digit) << code;
    EXPECT_EQ(ContainerNumber::check_digit_for(code), c.digit) << code;
    std::string number = code + std::to_string(c.digit);
    EXPECT_EQ(ContainerNumber::parse(number).to_string(), number);
    // The modulo keeps the wrong digit a single character: for TGHU271828 the digit 9 turns into
    // 0. With "10" the number would have 12 characters and be refused for its length before the
    // check digit is compared.
    std::string wrong = code + std::to_string((c.digit + 1) % 10);
    EXPECT_EQ(error_of([&] { ContainerNumber::parse(wrong); }),
              "Invalid container check digit: expected " + std::to_string(c.digit) + ", got " +
                  std::to_string((c.digit + 1) % 10) + ".");
  }
}

TEST(ContainerTest, ParseTrimsAndUpperCases) {
  const ContainerNumber expected{"MSC", "U", "123456", 6};
  // White space is trimmed in the Unicode sense, so the no-break space and the ideographic space
  // go too.
  for (const char* text : {"MSCU1234566", "  mscu1234566  ", "\tMsCu1234566\n", "\u00a0MSCU1234566\u3000"})
    EXPECT_EQ(ContainerNumber::parse(text), expected) << text;
}

TEST(ContainerTest, ParseRefusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Text is trimmed and upper-cased first, and the message quotes that result, not the input.
  // Length comes next, then the parts, and the check digit last. No separator is skipped:
  // "MSCU-123456" has 11 characters, so its serial reads "-12345" and is refused as such. The row
  // with the combining accent has 11 characters too, but they aren't all ASCII. A last character
  // that is no digit gets the short message, because there is no number to report.
  const Case cases[] = {
      {"MSCU1234567", "Invalid container check digit: expected 6, got 7."},
      {"MSCU 123456 6", "\"MSCU 123456 6\" isn't a container number: expected 11 characters, like MSCU1234566."},
      {" mscu 123456 6 ", "\"MSCU 123456 6\" isn't a container number: expected 11 characters, like MSCU1234566."},
      {"", "\"\" isn't a container number: expected 11 characters, like MSCU1234566."},
      {"MSCU123456", "\"MSCU123456\" isn't a container number: expected 11 characters, like MSCU1234566."},
      {"MSCU\t1234566", "\"MSCU\\t1234566\" isn't a container number: expected 11 characters, like MSCU1234566."},
      {"MSCU\u0301123456", "\"MSCU\\u{301}123456\" isn't a container number: expected 11 characters, like MSCU1234566."},
      // 11 bytes, but not ASCII.
      {"MSCU12345\u00e9", "\"MSCU12345\u00c9\" isn't a container number: expected 11 characters, like MSCU1234566."},
      // Full upper-casing lengthens the text before it is measured.
      {"\u00dfSCU1234566", "\"SSSCU1234566\" isn't a container number: expected 11 characters, like MSCU1234566."},
      {"MSCX1234566", "A container equipment category must be U, J, or Z."},
      {"MS1U1234566", "A container owner code must contain exactly three letters."},
      {"MSCU12345A6", "A container serial number must contain exactly six digits."},
      {"MSCU-123456", "A container serial number must contain exactly six digits."},
      {"MSCU/123456", "A container serial number must contain exactly six digits."},
      {"MSCU123456X", "Invalid container check digit."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { ContainerNumber::parse(c.text); }), c.message) << c.text;
}

TEST(ContainerTest, MakeChecksInOrder) {
  // Lower-case parts are accepted and stored in upper case, and the check digit has to match the
  // computed one here as well.
  EXPECT_EQ(ContainerNumber::make("msc", "u", "123456", 6), (ContainerNumber{"MSC", "U", "123456", 6}));
  EXPECT_EQ(ContainerNumber::make("abc", "j", "000000", 4), (ContainerNumber{"ABC", "J", "000000", 4}));

  struct Case {
    const char *owner, *category, *serial;
    uint32_t digit;
    const char* message;
  };
  // Rows with several faults show the order: the first breaks owner, category and serial yet
  // reports the owner. The three Arabic-Indic digits take six bytes in UTF-8, so a test of the
  // byte length alone would let them through. A digit of 10 is reported as a plain mismatch with
  // the computed 6.
  const Case cases[] = {
      // The owner is checked first, then the category, then the serial.
      {"MS", "X", "1", 0, "A container owner code must contain exactly three letters."},
      {"MSCU", "U", "123456", 6, "A container owner code must contain exactly three letters."},
      {"M-C", "U", "123456", 6, "A container owner code must contain exactly three letters."},
      {"MSC", "X", "12", 6, "A container equipment category must be U, J, or Z."},
      {"MSC", "UU", "123456", 6, "A container equipment category must be U, J, or Z."},
      {"MSC", "", "123456", 6, "A container equipment category must be U, J, or Z."},
      {"MSC", "U", "12345", 6, "A container serial number must contain exactly six digits."},
      {"MSC", "U", "1234567", 6, "A container serial number must contain exactly six digits."},
      {"MSC", "U", "\u0661\u0662\u0663", 6, "A container serial number must contain exactly six digits."},
      {"MSC", "U", "123456", 10, "Invalid container check digit: expected 6, got 10."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { ContainerNumber::make(c.owner, c.category, c.serial, c.digit); }), c.message)
        << c.owner << c.category << c.serial;
}

TEST(ContainerTest, CheckDigitRefusals) {
  // Lower-case input is folded before the sum, so this matches the MSCU123456 row above.
  EXPECT_EQ(ContainerNumber::check_digit_for("mscu123456"), 6u);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"MSCU12345", "A check digit is computed from 10 characters: owner code, category, and serial."},
      {"MSCU1234567", "A check digit is computed from 10 characters: owner code, category, and serial."},
      {"MSC_123456", "Invalid character in container code: _"},
      {"MSCU1234\u00e9", "Invalid character in container code: \u00c9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { ContainerNumber::check_digit_for(c.text); }), c.message) << c.text;
  // Five characters reach the character check here, so the length rule belongs to check_digit_for
  // and not to this function. The message ends with the offending space itself.
  EXPECT_EQ(error_of([] { container_check_digit("MSC U"); }), "Invalid character in container code:  ");
}

}  // namespace
}  // namespace zelk::values
