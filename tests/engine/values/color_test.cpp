// Colours: names, hexadecimal codes, HSL, contrast, readable text colour and
// the text form.
#include "engine/values/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

// Checks what Color accepts, refuses and gives back, with tables of inputs and expected results
// that each test walks through. Lookups by name answer with an empty optional, while the hex and
// general parsers throw, so refusals go through this helper. It runs the operation at once and
// returns the message of the ExpressionError it raised, after checking the error's category. If
// nothing is thrown it returns "(no error)", which matches none of the expected messages, so a
// missing refusal fails the comparison.
std::string value_error_of(const std::function<void()>& op) {
  try {
    op();
  } catch (const ExpressionError& e) {
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and can't be used in a
    // function that returns a string.
    EXPECT_EQ(e.category, ErrorCategory::Value) << e.message;
    return e.message;
  }
  return "(no error)";
}

TEST(ColorTest, NamedIgnoresSpacingAndAsciiCase) {
  const Color rebecca{102, 51, 153, 255};
  const Color grey{128, 128, 128, 255};
  struct Case {
    const char* name;
    std::optional<Color> color;
  };
  // The near misses pin whole-name matching: "reb" is only a prefix, and "lightgoldenrodyellowx"
  // runs one letter past the longest CSS name. "transparent" has no entry here although CSS knows
  // it, and a hex code isn't a name.
  const Case cases[] = {
      {"rebeccapurple", rebecca},
      {"Rebecca Purple", rebecca},
      {"rebecca-purple", rebecca},
      {"REBECCA_PURPLE", rebecca},
      {" rebecca\u00a0purple\t", rebecca},  // any Unicode white space
      {"gray", grey},
      {"grey", grey},
      {"DarkSlateGrey", Color{47, 79, 79, 255}},
      {"lightgoldenrodyellow", Color{250, 250, 210, 255}},
      {"aliceblue", Color{240, 248, 255, 255}},
      {"yellowgreen", Color{154, 205, 50, 255}},
      {"green", Color{0, 128, 0, 255}},  // not the X11 green
      {"fuchsia", Color{255, 0, 255, 255}},
      {"magenta", Color{255, 0, 255, 255}},
      {"transparent", std::nullopt},
      {"", std::nullopt},
      {"reb", std::nullopt},
      {"lightgoldenrodyellowx", std::nullopt},
      {"r\u00e9d", std::nullopt},
      {"RED", Color{255, 0, 0, 255}},
      // Only ASCII letters are folded: the Kelvin sign is not "k".
      {"\u212ahaki", std::nullopt},
      {"#ff0000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Color::named(c.name), c.color) << c.name;
}

TEST(ColorTest, FromHexDigitCounts) {
  struct Case {
    const char* text;
    Color color;
  };
  // Three or four digits are doubled one by one: "#0F08" becomes 00 FF 00 88, which is 0, 255, 0
  // and alpha 136. Without alpha digits the colour is opaque. Leading number signs may be missing
  // or repeated, and white space at the ends is dropped, the ideographic space included.
  const Case cases[] = {
      {"#1f77b4", {31, 119, 180, 255}},
      {"1F77B4", {31, 119, 180, 255}},
      {"fff", {255, 255, 255, 255}},
      {"#0F08", {0, 255, 0, 136}},
      {"##abc", {170, 187, 204, 255}},
      {"  #1F77B480\n", {31, 119, 180, 128}},
      {"\u3000#000", {0, 0, 0, 255}},
      {"#12345678", {0x12, 0x34, 0x56, 0x78}},
  };
  for (const auto& c : cases) EXPECT_EQ(Color::from_hex(c.text), c.color) << c.text;
}

TEST(ColorTest, FromHexRefusals) {
  // The message quotes the text as it was passed, before trimming.
  struct Case {
    const char* text;
    const char* message;
  };
  // Only 3, 4, 6 or 8 digits will do, and white space inside the code isn't skipped. The last row
  // expects the quote, the backslash and the tab to come back escaped inside the quoted text.
  const Case cases[] = {
      {"#12345", "\"#12345\" isn't a hex color like \"#1F77B4\"."},
      {"#1F 77B4", "\"#1F 77B4\" isn't a hex color like \"#1F77B4\"."},
      {"#", "\"#\" isn't a hex color like \"#1F77B4\"."},
      {"", "\"\" isn't a hex color like \"#1F77B4\"."},
      {" #12 ", "\" #12 \" isn't a hex color like \"#1F77B4\"."},
      {"#123456789", "\"#123456789\" isn't a hex color like \"#1F77B4\"."},
      {"#ggg", "\"#ggg\" isn't a hex color like \"#1F77B4\"."},
      {"0x123", "\"0x123\" isn't a hex color like \"#1F77B4\"."},
      {"a\"b\\\t", "\"a\\\"b\\\\\\t\" isn't a hex color like \"#1F77B4\"."},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error_of([&] { Color::from_hex(c.text); }), c.message) << c.text;
}

TEST(ColorTest, ParseTriesNameThenHex) {
  EXPECT_EQ(Color::parse("teal"), (Color{0, 128, 128, 255}));
  EXPECT_EQ(Color::parse("#1F77B4"), (Color{31, 119, 180, 255}));
  // "bee" is no colour name but three hex digits.
  EXPECT_EQ(Color::parse("bee"), (Color{187, 238, 238, 255}));
  // These fail both as a name and as a code. The message must be parse's own, naming both forms,
  // and not the one from_hex gives for "#12345".
  for (const char* text : {"tael", "#12345", ""}) {
    EXPECT_EQ(value_error_of([&] { Color::parse(text); }),
              std::string("\"").append(text) +
                  "\" isn't a color: use a hex code like \"#1F77B4\" or a CSS name like \"teal\".");
  }
}

TEST(ColorTest, FromHsl) {
  struct Case {
    double h, s, l;
    Color color;
  };
  // Converting a NaN to an integer is undefined in C++, so from_hsl has to deal with it before it
  // makes channel bytes. An infinite hue has no remainder modulo 360 and ends the same way, as
  // black.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Hue is in degrees and wraps, so 480 is 120 and -120 is 240; saturation and lightness are
  // clamped to 0..1. For {90, 0.5, 0.25} the chroma is 0.25 and the base 0.125, giving 0.25, 0.375
  // and 0.125; times 255 that is 63.75, 95.625 and 31.875, rounded to 64, 96 and 32.
  const Case cases[] = {
      {0, 1, 0.5, {255, 0, 0, 255}},
      {120, 1, 0.5, {0, 255, 0, 255}},
      {-120, 1, 0.5, {0, 0, 255, 255}},
      {480, 1, 0.5, {0, 255, 0, 255}},
      {0, 0, 0.5, {128, 128, 128, 255}},
      {30, 1, 1.5, {255, 255, 255, 255}},
      {30, -2, 0.2, {51, 51, 51, 255}},  // saturation clamped to 0: grey
      {90, 0.5, 0.25, {64, 96, 32, 255}},
      // Checked against an independent HSL implementation.
      {200, 0.6, 0.7, {133, 194, 224, 255}},
      {330, 0.9, 0.4, {194, 10, 102, 255}},
      {270, 0.3, 0.8, {204, 189, 219, 255}},
      {15, 0.75, 0.55, {226, 97, 54, 255}},
      {60, 0.2, 0.9, {235, 235, 224, 255}},
      {359, 1, 0.5, {255, 0, 4, 255}},
      {45, 1, 0.5, {255, 191, 0, 255}},
      // Arguments that are not numbers still give a colour.
      {nan, 1, 0.5, {0, 0, 0, 255}},
      {inf, 1, 0.5, {0, 0, 0, 255}},
      {0, nan, 0.5, {0, 0, 0, 255}},
      {0, 0, nan, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(Color::from_hsl(c.h, c.s, c.l), c.color) << c.h << " " << c.s << " " << c.l;
}

TEST(ColorTest, ContrastAndReadableText) {
  const Color black = Color::black(), white = Color::white();
  const Color blue{31, 119, 180, 255}, teal{0, 128, 128, 255}, red{255, 0, 0, 255};
  // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, here 1.05 / 0.05.
  // Putting the lighter colour on top makes the order of the arguments irrelevant and 1 the lowest
  // result.
  EXPECT_DOUBLE_EQ(Color::contrast(black, white), 21.0);
  EXPECT_DOUBLE_EQ(Color::contrast(white, black), 21.0);
  for (const Color& c : {black, white, blue, teal}) EXPECT_DOUBLE_EQ(Color::contrast(c, c), 1.0);
  EXPECT_NEAR(Color::contrast(blue, white), 4.82, 0.005);
  EXPECT_DOUBLE_EQ(Color::contrast(blue, white), Color::contrast(white, blue));
  // Alpha plays no part.
  EXPECT_DOUBLE_EQ(Color::contrast(Color{31, 119, 180, 0}, white), Color::contrast(blue, white));

  struct Case {
    Color background;
    Color text;
  };
  // The expected text is the one of black and white with the higher contrast. On grey 118 black
  // reaches about 4.62 and white 4.54; on grey 117 white reaches about 4.61 and black 4.56.
  const Case cases[] = {
      {white, black}, {black, white}, {blue, white}, {teal, white}, {red, black},
      // The switch lies between these two greys.
      {{118, 118, 118, 255}, black}, {{117, 117, 117, 255}, white},
  };
  for (const auto& c : cases) EXPECT_EQ(Color::readable_text(c.background), c.text) << c.background.to_string();
}

// Alpha is written only when it isn't 255, so opaque colours have six digits and fully transparent
// black keeps all eight. Letters come out in upper case.
TEST(ColorTest, TextForm) {
  EXPECT_EQ((Color{31, 119, 180, 255}).to_string(), "#1F77B4");
  EXPECT_EQ((Color{31, 119, 180, 128}).to_string(), "#1F77B480");
  EXPECT_EQ((Color{0, 0, 0, 0}).to_string(), "#00000000");
  EXPECT_EQ(Color::white().to_string(), "#FFFFFF");
}

}  // namespace
}  // namespace zelk::values
