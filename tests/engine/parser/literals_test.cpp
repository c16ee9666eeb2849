// The literal decoders: strings with escapes, characters, interpolation,
// durations and container numbers, and their errors at the token.
#include "engine/parser/literals.h"

#include <fstream>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/lexer/char_classes.h"
#include "engine/parser/literal_tokens.h"
#include "engine/parser/parse_helpers.h"

namespace zelk::syntax {
namespace {

using testing::error_text;

// Decodes with the token at position 7, so every error must point there.
constexpr Position kAt = 7;

// Adds the quotes the decoder expects around the content. Only ExpressionError is turned into
// text; another exception type would escape and fail the test.
std::string string_result(const std::string& content) {
  try {
    return parse_string_literal("\"" + content + "\"", kAt);
  } catch (const values::ExpressionError& e) {
    return error_text(e);
  }
}

std::string char_result(const std::string& content) {
  try {
    std::string out;
    // The decoder returns a code point, which is encoded as UTF-8 here so that the table can hold
    // plain strings.
    chars::append_utf8(out, parse_char_literal("'" + content + "'", kAt));
    return out;
  } catch (const values::ExpressionError& e) {
    return error_text(e);
  }
}

// An interpolated string decodes to an expression tree rather than to text, so its dump is what
// gets compared.
std::string interpolation_result(const std::string& content) {
  try {
    return dump(*parse_interpolated_string("\"" + content + "\"", kAt));
  } catch (const values::ExpressionError& e) {
    return error_text(e);
  }
}

TEST(LiteralTest, Strings) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\nb", "a\nb"},
      {"\\u{41}\\u{1F600}", "A\U0001F600"},
      {"\\$5", "$5"},
      {"", ""},
      {"tab\\there \\\"q\\\" \\\\", "tab\there \"q\" \\"},
      {"\\u{D800}", "error \\u{D800} is not a valid Unicode character. @7"},
      {"\\u{110000}", "error \\u{110000} is not a valid Unicode character. @7"},
      {"\\u{}", "error \\u{} is not a valid Unicode character. @7"},
      {"\\u{1234567}", "error A \\u escape in a string literal is written \\u{41}, with 1 to 6 hex digits. @7"},
      {"\\u41", "error A \\u escape in a string literal is written \\u{41}, with 1 to 6 hex digits. @7"},
      {"\\u{4G}", "error A \\u escape in a string literal is written \\u{41}, with 1 to 6 hex digits. @7"},
      {"\\u{41", "error A \\u escape in a string literal is written \\u{41}, with 1 to 6 hex digits. @7"},
      {"\\r", "error Unknown escape sequence '\\r' in a string literal. @7"},
      {"\\'", "error Unknown escape sequence '\\'' in a string literal. @7"},
      {"\\\u00E9", "error Unknown escape sequence '\\\u00E9' in a string literal. @7"},
      {"a\\", "error Trailing backslash in a string literal. @7"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(string_result(content), expected) << content;
}

TEST(LiteralTest, Chars) {
  // The quote escapes differ from those of strings: \' is accepted here and \" is not, and \$ is
  // unknown because characters have no interpolation. Empty content is an error, whereas an empty
  // string is valid.
  const std::pair<std::string, std::string> cases[] = {
      {"a", "a"},
      {"\u00E9", "\u00E9"},
      {"\\'", "'"},
      {"\\\\", "\\"},
      {"\\n", "\n"},
      {"\\t", "\t"},
      {"\\u{E9}", "\u00E9"},
      {"", "error Empty char literal ''. @7"},
      {"\\", "error Trailing backslash in a char literal. @7"},
      {"\\\"", "error Unknown escape sequence '\\\"' in a char literal. @7"},
      {"\\$", "error Unknown escape sequence '\\$' in a char literal. @7"},
      {"\\u41", "error A \\u escape in a char literal is written \\u{41}, with 1 to 6 hex digits. @7"},
      {"\\u{DFFF}", "error \\u{DFFF} is not a valid Unicode character. @7"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(char_result(content), expected) << content;
}

TEST(LiteralTest, Interpolation) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello ${name}!", "(call concat \"Hello \" (member name TEXT) \"!\")"},
      {"${x}", "(member x TEXT)"},
      {"a${x}${y}", "(call concat \"a\" (member x TEXT) (member y TEXT))"},
      {"${ Point { x: 1 } }", "(member (struct Point (x 1)) TEXT)"},
      {"\\${x}", "\"${x}\""},
      {"\\\\${x}", "(call concat \"\\\\\" (member x TEXT))"},
      {"$x", "\"$x\""},
      {"cost: $", "\"cost: $\""},
      {"${a}\\n\\t\\\"\\$", "(call concat (member a TEXT) \"\\n\\t\\\"$\")"},
      {"${ }", "error Empty '${}' in a string. @7"},
      {"${x", "error Unterminated '${' in a string. @7"},
      {"${a b}", "error In the '${…}' expression \"a b\": Unexpected \"b\". @7"},
      {"${a #}", "error In the '${…}' expression \"a #\": Unexpected character '#'. @7"},
      {"\\u{41}${x}", "error Unknown escape sequence '\\u' in a string literal. @7"},
      {"\\u{41}", "\"A\""},
      {"${x}\\", "error Trailing backslash in a string literal. @7"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(interpolation_result(content), expected) << content;
}

// Nodes of an embedded expression point into the script; the pieces built
// around them point at the string token, but for the cast of each
// expression to text, which points at its "${", where its errors belong.
TEST(LiteralTest, InterpolatedExpressionsKeepScriptPositions) {
  // Counting from 0, the string token starts at 4, "${" at 7, y at 10, "*" at 12 and 2 at 14.
  NodePtr node = Parser::make("x + \"ab${ y * 2 }\"").parse();
  const Call& concat = node->as<Node::Binary>().right->as<Call>();
  EXPECT_EQ(concat.position, 4u);
  // Stops the test before the indexing below if a piece is missing.
  ASSERT_EQ(concat.args.size(), 2u);
  EXPECT_EQ(concat.args[0]->position(), 4u);
  const auto& member = concat.args[1]->as<Node::Member>();
  EXPECT_EQ(member.position, 7u);
  const auto& product = member.target->as<Node::Binary>();
  // A binary node is positioned at its operator, not at its left operand.
  EXPECT_EQ(product.position, 12u);
  EXPECT_EQ(product.left->position(), 10u);
  EXPECT_EQ(product.right->position(), 14u);
}

std::string duration_result(const std::string& text) {
  try {
    values::Duration d = parse_duration_literal(text, kAt);
    // The unit is present only when the literal used a single one, so "none" marks a compound or
    // empty duration.
    std::string unit = d.unit ? std::string(values::duration_unit_name(*d.unit)) : "none";
    // The cast to int64_t is wide enough for these cases, whose largest count is 691200000253002
    // ns.
    return fmt::format("{} months, {} ns, {}", d.months, static_cast<int64_t>(d.nanos), unit);
  } catch (const values::ExpressionError& e) {
    // The category is appended when there is one, which separates malformed text, which has none,
    // from amounts that are well formed but cannot be held.
    return error_text(e) + (e.category ? " " + std::string(values::category_name(*e.category)) : "");
  }
}

TEST(LiteralTest, Durations) {
  // Months and nanoseconds are kept apart, and both must come out whole: 0.5y is 6 months, but
  // 0.1y would be 1.2. 1h 30min equals 90min in nanoseconds and differs only in having no unit.
  // The last rows sit at the int64 edge: 768614336404564650 years are 9223372036854775800 months,
  // so 7 more reach the maximum and 8 overflow.
  const std::pair<std::string, std::string> cases[] = {
      {"90min", "0 months, 5400000000000 ns, Minute"},
      {"1h 30min", "0 months, 5400000000000 ns, none"},
      {"1.5h", "0 months, 5400000000000 ns, Hour"},
      {"2y", "24 months, 0 ns, Year"},
      {"1y 6mo", "18 months, 0 ns, none"},
      {"0.5y", "6 months, 0 ns, Year"},
      {"1_000ms", "0 months, 1000000000 ns, Millisecond"},
      {".5s", "0 months, 500000000 ns, Second"},
      {"250\u00B5s 3us 2ns 1w 1d", "0 months, 691200000253002 ns, none"},
      {"", "0 months, 0 ns, none"},
      {"1.5mo", "error 1.5mo is not a whole number of months. @7 Type"},
      {"0.1y", "error 0.1y is not a whole number of months. @7 Type"},
      {"1.5ns", "error 1.5ns is not a whole number of nanoseconds. @7 Type"},
      {"5", "error Invalid duration: \"5\". @7"},
      {"5q", "error Unknown duration unit \"q\". @7"},
      {"1.2.3h", "error Invalid duration amount: \"1.2.3\". @7"},
      {"_h", "error Invalid duration amount: \"_\". @7"},
      {"768614336404564651y", "error The result is too large to represent. @7 Overflow"},
      {"768614336404564650y 7mo", "9223372036854775807 months, 0 ns, none"},
      {"768614336404564650y 8mo", "error The result is too large to represent. @7 Overflow"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(duration_result(text), expected) << text;
}

// A currency token whose code is unknown: the lexer passes "12.50 XYZ" over,
// so only a token made by hand reaches this message.
TEST(LiteralTest, UnknownCurrencyCode) {
  try {
    decode_literal_token(Token{"12.50 XYZ", kAt, TokenKind::Currency});
    // Reached only if nothing was thrown; without it a successful decode would pass unnoticed.
    ADD_FAILURE() << "decoded";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(error_text(e), "error \"XYZ\" isn't an ISO 4217 currency code. @7");
  }
}

TEST(LiteralTest, ContainerNumbers) {
  // Lowercase input is accepted and the parts come back in uppercase. The text splits into three
  // owner letters, one category letter, six serial digits and the check digit.
  values::ContainerNumber c = parse_container_literal("mscu1234566", kAt);
  EXPECT_EQ(c.owner_code, "MSC");
  EXPECT_EQ(c.equipment_category, "U");
  EXPECT_EQ(c.serial_number, "123456");
  EXPECT_EQ(c.check_digit, 6u);
  const std::pair<std::string, std::string> errors[] = {
      {"MSCU1234567", "error Invalid container check digit: expected 6, got 7. @7"},
      {"MSCU123456\u0667", "error Invalid container check digit. @7"},
  };
  for (const auto& [text, expected] : errors) {
    try {
      parse_container_literal(text, kAt);
      ADD_FAILURE() << text;
    } catch (const values::ExpressionError& e) {
      EXPECT_EQ(error_text(e), expected);
      // A wrong check digit is reported without a category, like the malformed durations above.
      EXPECT_FALSE(e.category.has_value());
    }
  }
}

// The escaper's cases live in a table the workspace's edits and the page's
// mirror of the escaper are tested against too. Whatever the text, its
// literal reads back as the same text.
TEST(TextLiteral, EscapesOnlyWhatTheReaderNeeds) {
  std::ifstream file(std::string(ZELK_TEST_DATA_DIR) + "/engine/parser/text_literal_cases.json");
  // Fails here with a clear cause if the data file cannot be opened, before the JSON parser meets
  // an empty stream.
  ASSERT_TRUE(file);
  const nlohmann::json cases = nlohmann::json::parse(file);
  // An emptied table would make the loop pass without checking anything.
  ASSERT_GE(cases.size(), 10u);
  for (const auto& c : cases) {
    const std::string text = c.at("text");
    const std::string literal = text_literal(text);
    EXPECT_EQ(literal, c.at("literal").get<std::string>()) << text;
    // text_literal returns the quotes as well, so its output goes to the decoder as it is. This
    // round trip also catches an expected literal in the table that is itself wrong.
    EXPECT_EQ(parse_string_literal(literal, 0), text) << literal;
  }
}

}  // namespace
}  // namespace zelk::syntax
