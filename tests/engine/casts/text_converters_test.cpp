// Text readers (numbers, booleans, calendar values, characters, bit strings,
// blobs, money) and writers (display text, digits, UTF-8 decoding).
#include "engine/casts/text_converters.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cast_test_support.h"

namespace zelk::ops::cast_testing {
namespace {

using values::Unit;

// A text cast: the value it gives, or the message and category it fails with.
struct ReadCase {
  const char* input;
  const char* target;
  // Left empty when the cast must fail; the two members below are compared only in that case.
  std::optional<Value> value;
  std::string message = {};
  // No category is itself an expectation: the number, boolean and calendar readers must fail
  // without one, while bit strings and money must report Cast.
  std::optional<ErrorCategory> category = {};
};

void run_reads(std::initializer_list<ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " from \"" + c.input + "\"");
    if (c.value) {
      // expect_same, not plain equality, so a duration's display unit would count too.
      expect_same(cast(Value::text(c.input), "text", c.target), *c.value);
      continue;
    }
    auto e = error_of([&] { cast(Value::text(c.input), "text", c.target); });
    // A fatal assertion returns from run_reads, so the cases after the first one that fails to
    // throw are not run.
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->message, c.message);
    EXPECT_EQ(e->category, c.category);
  }
}

TEST(TextReaderTest, Numbers) {
  // Surrounding blanks are dropped, Unicode ones such as U+00A0 included, but the error quotes the
  // input untrimmed and with its control characters escaped. Integers run to both 64-bit limits,
  // and one past the upper limit is refused, not clamped. Underscores between digits pass for
  // decimals but not for integers.
  run_reads({
      {" 42 ", "int", Value::integer(42)},
      {"+7", "int", Value::integer(7)},
      {"-0", "int", Value::integer(0)},
      {"007", "int", Value::integer(7)},
      {"\u00A09\u2003", "int", Value::integer(9)},
      {"9223372036854775807", "int", Value::integer(INT64_MAX)},
      {"-9223372036854775808", "int", Value::integer(INT64_MIN)},
      {"-", "int", {}, "\"-\" is not a valid integer."},
      {"", "int", {}, "\"\" is not a valid integer."},
      {"1,000", "int", {}, "\"1,000\" is not a valid integer."},
      {"1_000", "int", {}, "\"1_000\" is not a valid integer."},
      {"1.0", "int", {}, "\"1.0\" is not a valid integer."},
      {"+-5", "int", {}, "\"+-5\" is not a valid integer."},
      {"9223372036854775808", "int", {}, "\"9223372036854775808\" is not a valid integer."},
      {"99999999999999999999999", "int", {}, "\"99999999999999999999999\" is not a valid integer."},
      {"\t1 2\n", "int", {}, "\"\\t1 2\\n\" is not a valid integer."},
      {"1_000.5", "decimal", dec("1000.5")},
      {" -2.50 ", "decimal", dec("-2.50")},
      {"1.5e3", "decimal", dec("1500")},
      {"2E-4", "decimal", dec("0.0002")},
      {"abc", "decimal", {}, "\"abc\" is not a valid decimal number."},
      {"1.2.3", "decimal", {}, "\"1.2.3\" is not a valid decimal number."},
  });
}

TEST(TextReaderTest, BooleansAndCalendarValues) {
  // Seconds are optional for a time but required for a datetime, so 10:20 reads while 2024-03-01
  // 10:20 does not. A datetime may have either T or a blank between its parts. A date refuses any
  // time after it, even midnight.
  run_reads({
      {" TRUE ", "boolean", Value::boolean(true)},
      {"False", "boolean", Value::boolean(false)},
      {"yes", "boolean", {}, "\"yes\" is not a valid boolean (use 'true' or 'false')."},
      {"1", "boolean", {}, "\"1\" is not a valid boolean (use 'true' or 'false')."},
      {"2024-02-29", "date", date("2024-02-29")},
      {" 2024-02-29\n", "date", date("2024-02-29")},
      {"2023-02-29", "date", {}, "\"2023-02-29\" is not a valid date."},
      {"2024-02-29T00:00:00", "date", {}, "\"2024-02-29T00:00:00\" is not a valid date."},
      {"2024-03-01T10:20:30", "datetime", datetime("2024-03-01T10:20:30")},
      {"2024-03-01 10:20:30.25", "datetime", datetime("2024-03-01T10:20:30.25")},
      {"2024-03-01 10:20", "datetime", {}, "\"2024-03-01 10:20\" is not a valid datetime."},
      {"2024-03-01", "datetime", {}, "\"2024-03-01\" is not a valid datetime."},
      {"10:20", "time", time("10:20:00")},
      {"10:20:30.5", "time", time("10:20:30.5")},
      {"24:00", "time", {}, "\"24:00\" is not a valid time."},
      {"10", "time", {}, "\"10\" is not a valid time."},
  });
}

TEST(TextReaderTest, CharactersBitsAndBytes) {
  // Blanks count here, as nothing is trimmed. Characters are counted in code points, not bytes:
  // the emoji is one, while e followed by U+0301 is two although it displays as one letter. Blob
  // text is taken as its UTF-8 bytes and not as hex, so ff becomes 0x66 0x66.
  run_reads({
      {"é", "char", Value::character({0xE9})},
      {" ", "char", Value::character({' '})},
      {"😀", "char", Value::character({0x1F600})},
      {" a", "char", {}, "\" a\" is not a single character (has 2)."},
      {"", "char", {}, "\"\" is not a single character (has 0)."},
      {"e\u0301", "char", {}, "\"e\\u{301}\" is not a single character (has 2)."},
      {"", "bitstring", Value::bitstring({})},
      {"1 0", "bitstring", {}, "A bitstring may contain only 0 and 1.", ErrorCategory::Cast},
      {" 10", "bitstring", {}, "A bitstring may contain only 0 and 1.", ErrorCategory::Cast},
      {"ff", "blob", Value::blob({{0x66, 0x66}})},
      {" é", "blob", Value::blob({{0x20, 0xC3, 0xA9}})},
  });
  const Value bits = cast(Value::text("0110"), "text", "bitstring");
  // The first character of the text is the first bit, and leading zeros are kept.
  EXPECT_EQ(bits.as_bitstring().bits, (std::vector<bool>{false, true, true, false}));
}

TEST(TextReaderTest, ColoursAndContainers) {
  EXPECT_EQ(cast(Value::text(" red "), "text", "color").as_color(), (values::Color{255, 0, 0, 255}));
  EXPECT_TRUE(error_of([] { cast(Value::text("not a colour"), "text", "color"); }));
  EXPECT_EQ(cast(Value::text("MSCU1234566"), "text", "container").as_container().to_string(), "MSCU1234566");
  // Only the last digit differs from the number accepted above. It is the check digit: the letters
  // and digits of MSCU123456 weigh in at 392 + 5136 = 5528, which leaves 6 modulo 11, so 7 is
  // refused.
  EXPECT_TRUE(error_of([] { cast(Value::text("MSCU1234567"), "text", "container"); }));
}

TEST(TextReaderTest, MoneyAmounts) {
  const Unit usd = Unit::currency();
  const Unit aed = Unit::money(values::CurrencyCode::of("AED"));
  const Unit eur = Unit::money(values::CurrencyCode::of("EUR"));
  // Builds a failing case whose message quotes the input as it was written, with the Cast
  // category.
  const auto refused = [](const char* input) {
    return ReadCase{input,
                    "currency",
                    {},
                    fmt::format("\"{}\" isn't an amount like \"$12.50\" or \"250.00 AED\".", input),
                    ErrorCategory::Cast};
  };
  // A minus may stand before the symbol and another after it, and the two cancel: -$-5 is 5. Two
  // in front are refused. Blanks may separate a code from its amount, but not the dollar sign from
  // its digits. Amounts round to the currency's own digits: -1234.567 becomes -1234.57, and the
  // KWD tie 1.2345 goes to 1.235, not to the even 1.234. Codes must be known and in capitals.
  run_reads({
      {"$12.50", "currency", money("12.50", usd)},
      {"12.50 USD", "currency", money("12.50", usd)},
      {"USD 12.50", "currency", money("12.50", usd)},
      {"  USD\t 12.50 ", "currency", money("12.50", usd)},
      {"-$1,234.567", "currency", money("-1234.57", usd)},
      {"$-5", "currency", money("-5", usd)},
      {"-5 EUR", "currency", money("-5", eur)},
      {"EUR -5", "currency", money("-5", eur)},
      {"- 5 EUR", "currency", money("-5", eur)},
      {"-$-5", "currency", money("5", usd)},
      {"$1_000", "currency", money("1000", usd)},
      {"$1.5e3", "currency", money("1500", usd)},
      {"250.00 AED", "currency", money("250.00", aed)},
      {"100 JPY", "currency", money("100", Unit::money(values::CurrencyCode::of("JPY")))},
      {"1.2345 KWD", "currency", money("1.235", Unit::money(values::CurrencyCode::of("KWD")))},
      refused("--$5"),
      refused("12.50 usd"),
      refused("12.50"),
      refused("12.50 XYZ"),
      refused("$ 12.50"),
      refused("$"),
      refused("USD EUR"),
      refused("12.50 USD extra"),
  });
  // The amount keeps the currency's own digits.
  const Value yen = cast(Value::text("100.4 JPY"), "text", "currency");
  // JPY keeps no decimals, so 100.4 becomes 100. Comparing the text also fixes how many digits are
  // shown, as the AED check below does with its two zeros.
  EXPECT_EQ(yen.as_quantity().value.to_string(), "100");
  EXPECT_EQ(cast(Value::text("250.00 AED"), "text", "currency").as_quantity().value.to_string(), "250.00");
  // The amount is 2^96 - 1. It has the form of a dollar amount, so the failure is the one about
  // infinity and not the one about an unreadable amount.
  auto infinite = error_of([] { cast(Value::text("$79228162514264337593543950335"), "text", "currency"); });
  ASSERT_TRUE(infinite);
  EXPECT_EQ(infinite->message, "currency can't be infinite.");
}

TEST(TextWriterTest, PlainForms) {
  EXPECT_EQ(cast(cast(Value::text("0110"), "text", "bitstring"), "bitstring", "text").as_text(), "0110");
  // The bytes are decoded as UTF-8, so C3 A9 comes back as one character and no hex is written.
  EXPECT_EQ(cast(Value::blob({{0x68, 0xC3, 0xA9}}), "blob", "text").as_text(), "h\xC3\xA9");
  EXPECT_EQ(cast(cast(Value::text("MSCU1234566"), "text", "container"), "container", "text").as_text(), "MSCU1234566");
  EXPECT_EQ(cast(Value::text("as is"), "text", "text").as_text(), "as is");
  // Display text is whatever results are shown with.
  for (const Value& v : {Value::blank(), Value::integer(-12), Value::boolean(true), date("2024-02-29")}) {
    const std::string source = values::type_of(v).to_string();
    // Compares with the formatter's own output instead of fixed strings, so the cast must follow
    // whenever the display format changes.
    EXPECT_EQ(cast(v, source, "text").as_text(), values::format_result(v)) << source;
  }
}

TEST(TextWriterTest, InvalidUtf8IsReportedAtItsFirstByte) {
  struct Case {
    std::string bytes;
    std::optional<size_t> bad_at;
  };
  // The position is a byte offset and points to the start of the bad sequence, not to the byte
  // where decoding gave up. In the fifth row a and b take bytes 0 and 1, the euro sign 2 to 4 and
  // z 5, so the lone C0 is at 6, though it would be the character at index 4. The last three
  // sequences would decode to U+002F, U+D800 and U+110000.
  const Case cases[] = {
      {"", std::nullopt},
      {"h\xC3\xA9\xF0\x9F\x98\x80", std::nullopt},
      {"a\xFF", 1},
      {"\xE2\x82", 0},  // cut short
      {"ab\xE2\x82\xAC"
       "z\xC0",
       6},                      // a lone lead byte after valid text
      {"\xC0\xAF", 0},          // overlong
      {"x\xED\xA0\x80", 1},     // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    auto e = error_of([&] { decode_utf8(bytes); });
    if (!c.bad_at) {
      EXPECT_FALSE(e);
      // Valid input must come back byte for byte, so decoding checks the text without changing it.
      EXPECT_EQ(decode_utf8(bytes), c.bytes);
      continue;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, fmt::format("Blob contains invalid UTF-8 at byte {}.", *c.bad_at));
    EXPECT_EQ(e->category, ErrorCategory::Value);
  }
}

TEST(TextConverterTest, WrongKinds) {
  struct Case {
    const char* source;
    const char* target;
    const char* message;
  };
  const Case cases[] = {{"text", "int", "Expected text"},
                        {"text", "currency", "Expected text"},
                        {"bitstring", "text", "Expected bitstring"},
                        {"blob", "text", "Expected blob"},
                        {"container", "text", "Expected a container number"}};
  for (const Case& c : cases) {
    // The cast helper picks a row by the names it is given and does not compare them with the
    // value. An integer therefore reaches each of these converters, which have to check the kind
    // themselves.
    auto e = error_of([&] { cast(Value::integer(1), c.source, c.target); });
    ASSERT_TRUE(e) << c.source;
    EXPECT_EQ(e->message, c.message);
  }
}

}  // namespace
}  // namespace zelk::ops::cast_testing
