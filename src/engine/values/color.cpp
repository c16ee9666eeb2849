// Colours: CSS names, hexadecimal codes, HSL, contrast and the text form.
#include "engine/values/color.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/error/error.h"
#include "engine/values/value.h"
#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

// Turns text and HSL numbers into 8-bit RGBA colours, and colours into text, contrast ratios and a
// choice of black or white lettering. Text goes through two readers that return nothing on
// failure, a binary search of a sorted name table and a hex decoder; parsing tries them in that
// order and throws when both fail. HSL input is worked out channel by channel as levels from 0 to
// 1, then rounded to bytes. Contrast and lettering both rest on a luminance computed from a lookup
// table that is built once. Only hex codes of 4 or 8 digits can give an alpha other than 255.
struct NamedColor {
  std::string_view name;
  uint32_t rgb;  // 0xRRGGBB
};

// The CSS named colours, lower case, in alphabetical order ("transparent" is
// not a colour here).
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B}, {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080},
    {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"grey", 0x808080}, {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3}, {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371}, {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC}, {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080}, {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500}, {"orangered", 0xFF4500}, {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
    {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
};
// A row added or dropped must change this count too. The order is not checked here, yet the binary
// search in named() depends on it.
static_assert(std::size(kNamedColors) == 148);

// No colour name is longer than this ("lightgoldenrodyellow").
constexpr size_t kLongestName = 20;

constexpr double kMaxChannel = 255.0;

// Each cast keeps the low 8 bits, so the shifts need no masks: 0x1E90FF gives 0x1E, 0x90 and 0xFF.
Color from_rgb(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255};
}

// Returns -1 for a character that is no hex digit, which hex_color() takes as failure.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The colour of a hexadecimal code with 3, 4, 6 or 8 digits after any
// number of "#", white space around it allowed; none for anything else.
std::optional<Color> hex_color(std::string_view text) {
  std::string_view digits = unicode::trim_white_space(text);
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Counted after the "#" signs are gone, so "fff" without one is accepted as well.
  const size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
  std::array<int, 8> v{};
  for (size_t i = 0; i < n; ++i)
    if ((v[i] = hex_value(digits[i])) < 0) return std::nullopt;
  // Lengths 3 and 4 are the short forms; 6 and 8 fall through to the two-digit reading below.
  if (n <= 4) {
    // One digit a channel: d stands for dd, i.e. 17 d.
    auto single = [&](size_t k) { return static_cast<uint8_t>(v[k] * 17); };
    return Color{single(0), single(1), single(2), n == 4 ? single(3) : uint8_t{255}};
  }
  auto pair = [&](size_t k) { return static_cast<uint8_t>(v[2 * k] * 16 + v[2 * k + 1]); };
  return Color{pair(0), pair(1), pair(2), n == 8 ? pair(3) : uint8_t{255}};
}

// A level in [0, 1] as a channel: rounded half away from zero and clamped.
// A NaN level (from a NaN or infinite argument) gives 0.
uint8_t to_channel(double level) {
  double v = std::round(std::clamp(level, 0.0, 1.0) * kMaxChannel);
  // Written as a negated comparison so that NaN, which std::clamp and std::round pass through, is
  // caught too; converting NaN to an integer is undefined.
  if (!(v > 0.0)) return 0;
  if (v > kMaxChannel) return 255;
  return static_cast<uint8_t>(v);
}

// The level of one channel of an HSL colour; x is the hue shifted for the
// channel, as a fraction of the circle.
double hue_level(double p, double q, double x) {
  // The shifts by a third put x between about -1/3 and 4/3. fmod keeps the sign, so a negative
  // remainder gets one full turn added: -0.25 becomes 0.75.
  x = std::fmod(x, 1.0);
  if (x < 0.0) x += 1.0;
  // Around the circle the level climbs from p to q over the first sixth, stays at q until one
  // half, falls back to p by two thirds and rests there. At x = 1/12 it is halfway between p and
  // q.
  if (x < 1.0 / 6.0) return ((q - p) * 6.0) * x + p;
  if (x < 1.0 / 2.0) return q;
  if (x < 2.0 / 3.0) return ((2.0 / 3.0 - x) * (q - p)) * 6.0 + p;
  return p;
}

// Relative luminance of WCAG 2: channels linearised from sRGB, weighted.
double luminance(const Color& c) {
  // Built on the first call and shared afterwards, which saves three std::pow calls a colour. The
  // channels are bytes, so 256 entries cover every index.
  static const std::array<double, 256> kLinear = [] {
    std::array<double, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      double v = static_cast<double>(i) / kMaxChannel;
      // Channels 0 to 10 take the linear branch, as 10 / 255 is about 0.039; from 11 on the power
      // curve applies.
      t[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  // The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
  return 0.2126 * kLinear[c.r] + 0.7152 * kLinear[c.g] + 0.0722 * kLinear[c.b];
}

}  // namespace

std::optional<Color> Color::named(std::string_view name) {
  // Spaces, hyphens and underscores are ignored and ASCII case folded, so
  // "Rebecca Purple", "rebecca-purple" and "REBECCA_PURPLE" all match.
  char buf[kLongestName];
  size_t n = 0;
  for (size_t i = 0; i < name.size();) {
    auto d = unicode::decode(name, i);
    i += d.length;
    char32_t c = d.code_point;
    // Tested before the length limit, so separators after a 20-letter name do no harm.
    if (c == U'-' || c == U'_' || unicode::is_white_space(c)) continue;
    if (c >= 0x80 || n == kLongestName) return std::nullopt;  // no name has it, or is that long
    char ch = static_cast<char>(c);
    buf[n++] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  // Views the local buffer, which has no terminating NUL, so the length must travel with it. An
  // empty key matches no row and gives no colour.
  std::string_view key(buf, n);
  auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), key,
                             [](const NamedColor& row, std::string_view k) { return row.name < k; });
  if (it == std::end(kNamedColors) || it->name != key) return std::nullopt;
  return from_rgb(it->rgb);
}

// Names are not tried here: "teal" throws, though parse() accepts it.
Color Color::from_hex(std::string_view text) {
  if (auto c = hex_color(text)) return *c;
  throw_error(ErrorCategory::Value, fmt::format("{} isn't a hex color like \"#1F77B4\".", debug_quoted(text)));
}

// No listed name consists of hex digits alone, so a text can never be read both ways.
Color Color::parse(std::string_view text) {
  if (auto c = named(text)) return *c;
  if (auto c = hex_color(text)) return *c;
  throw_error(ErrorCategory::Value,
              fmt::format("{} isn't a color: use a hex code like \"#1F77B4\" or a CSS name like \"teal\".",
                          debug_quoted(text)));
}

Color Color::from_hsl(double hue, double saturation, double lightness) {
  // fmod keeps the sign of the hue, hence the added turn: -30 becomes 330, and 750 becomes 30.
  double h = std::fmod(hue, 360.0);
  if (h < 0.0) h += 360.0;
  double s = std::clamp(saturation, 0.0, 1.0);
  double l = std::clamp(lightness, 0.0, 1.0);
  // Without saturation the hue has no effect, so all three channels get the lightness.
  if (s == 0.0) {
    uint8_t v = to_channel(l);
    return {v, v, v, 255};
  }
  // q is the highest channel level and p the lowest, with the lightness as their mean; both
  // formulas for q agree at l = 0.5. Hue 210, saturation 0.5 and lightness 0.4 give q = 0.6, p =
  // 0.2 and t = 0.583. Red at 0.917 rests at 0.2, green at 0.583 is falling through 0.4 and blue
  // at 0.25 is at 0.6, which makes #336699.
  double q = l < 0.5 ? (s + 1.0) * l : s + l - s * l;
  double p = 2.0 * l - q;
  double t = h / 360.0;
  return {to_channel(hue_level(p, q, t + 1.0 / 3.0)), to_channel(hue_level(p, q, t)),
          to_channel(hue_level(p, q, t - 1.0 / 3.0)), 255};
}

// The lighter colour goes on top, so the order of the arguments doesn't matter. The result runs
// from 1 for equal luminances to 21 for black on white; the 0.05 also keeps the divisor above
// zero.
double Color::contrast(const Color& x, const Color& y) {
  double a = luminance(x);
  double b = luminance(y);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Color Color::readable_text(const Color& background) {
  double l = luminance(background);
  // The two ratios are contrast() with luminance 0 for black and 1 for white filled in. They meet
  // at a luminance of about 0.179, and a tie goes to black. Grey #808080 has about 0.216, so black
  // wins with 5.3 against 3.9.
  double against_black = (l + 0.05) / 0.05;
  double against_white = 1.05 / (l + 0.05);
  return against_black >= against_white ? black() : white();
}

// Zero padding keeps each channel at two digits, so hex_color() reads the text back as the same
// colour, alpha included.
std::string Color::to_string() const {
  if (a == 255) return fmt::format("#{:02X}{:02X}{:02X}", r, g, b);
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", r, g, b, a);
}

}  // namespace zelk::values
