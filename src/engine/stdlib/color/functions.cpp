// The colour functions hex to opacity: their rows (name, argument types,
// signature, result) and bodies, and the member constructor they share.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/color/color.h"
#include "engine/stdlib/color/limits.h"
#include "engine/stdlib/color/steps.h"
#include "engine/values/cell_styles.h"

namespace zelk::stdlib::color {

using eval::FunctionSpec;
using values::Color;
using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;

namespace {

// Computes the colour functions from hex to opacity and makes module members of them.
// function_members walks the table in function_rows, turns each row's parameter names into a type
// check, and passes check, result type and body to member, which wraps them in an eager function
// spec. Bodies therefore read their arguments by position and leave types to the check; values out
// of range are refused in the body through fail, as Value errors. Numeric arguments are read
// through number, and the float results of mix and with_alpha become bytes through channel.
[[noreturn]] void fail(std::string message) {
  throw ExpressionError::with_category(std::move(message), ErrorCategory::Value);
}

// --- Reading arguments -------------------------------------------------------

// An int, a decimal or a quantity's amount as the nearest double.
double number(const Value& v) {
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_decimal()) return v.as_decimal().to_f64();
  // A percent arrives here as its fraction, so 25% reads as 0.25 and the bodies can multiply by it
  // directly.
  if (v.is(values::Kind::Quantity)) return v.as_quantity().value.to_f64();
  return 0.0;
}

// A channel computed from a float: rounded half away from zero, then clamped.
uint8_t channel(double x) {
  // NaN has to be caught first: clamp would let it through, and converting it to an integer is
  // undefined.
  if (std::isnan(x)) return 0;
  return static_cast<uint8_t>(std::clamp(std::round(x), 0.0, 255.0));
}

Value color_value(Color c) { return Value::color(c); }

// Takes the fraction, not the count of percent: 0.5 makes 50%.
Value percent(const Decimal& fraction) {
  return Value::quantity(values::Quantity::make(fraction, values::Unit::percent()));
}

// --- Bodies ------------------------------------------------------------------

Value hex(std::vector<Value>& args) { return color_value(Color::from_hex(args[0].as_text())); }

Value rgb(std::vector<Value>& args) {
  static constexpr std::array<std::string_view, 3> kChannels = {"red", "green", "blue"};
  std::array<uint8_t, 3> levels{};
  for (size_t i = 0; i < kChannels.size(); ++i) {
    // A value that is not an int becomes -1, so the range test below refuses it too. Past that
    // test the cast to a byte loses nothing.
    const int64_t level = args[i].is_int() ? args[i].as_int() : -1;
    if (level < 0 || level > 255) fail(fmt::format("color::rgb's {} must be 0 to 255, not {}.", kChannels[i], level));
    levels[i] = static_cast<uint8_t>(level);
  }
  return color_value(Color{levels[0], levels[1], levels[2], 255});
}

// Hue is passed in degrees and the two percents as fractions, the same scales to_hsl gives back.
Value hsl(std::vector<Value>& args) {
  return color_value(Color::from_hsl(number(args[0]), number(args[1]), number(args[2])));
}

Value named(std::vector<Value>& args) {
  const std::string_view name = args[0].as_text();
  const std::optional<Color> found = Color::named(name);
  if (!found)
    fail(fmt::format("{} isn't a CSS color name, like \"teal\" or \"seagreen\".", values::debug_quoted(name)));
  return color_value(*found);
}

Value mix(std::vector<Value>& args) {
  const Color a = args[0].as_color();
  const Color b = args[1].as_color();
  // Clamping keeps the mix between the two colours: 150% gives b itself, and a negative share
  // gives a.
  const double t = std::clamp(number(args[2]), 0.0, 1.0);
  // The difference is taken in double so it can go below zero: from 200 to 100 at 25% gives 200 -
  // 25 = 175. Alpha is blended by the same rule and does not weight the other channels.
  auto between = [t](uint8_t x, uint8_t y) { return channel(x + (static_cast<double>(y) - x) * t); };
  return color_value(Color{between(a.r, b.r), between(a.g, b.g), between(a.b, b.b), between(a.a, b.a)});
}

struct Hsl {
  double hue = 0, saturation = 0, lightness = 0;
};

// Gives hue in degrees from 0 to below 360, and saturation and lightness as fractions; alpha is
// not read. For 255, 128, 0 the largest level is 1 and the smallest 0, so lightness is 0.5,
// saturation 1 and hue about 0.502 * 60 = 30.1.
Hsl to_hsl(Color c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  Hsl out;
  out.lightness = (max + min) / 2;
  // Greys leave here with hue and saturation 0. Going on would divide by d, which is 0 for them.
  if (max == min) return out;
  const double d = max - min;
  // Each divisor is the widest spread possible at that lightness, which keeps saturation within 0
  // to 1. Neither can be 0 once max and min differ.
  out.saturation = out.lightness > 0.5 ? d / (2 - max - min) : d / (max + min);
  double hue = 0;
  // Comparing doubles exactly works because max is a copy of one of the three. When two channels
  // tie for the largest, both branches give the same hue: 255, 255, 0 yields 1 from the red
  // formula and from the green one.
  if (max == r) {
    // One unit is a sixth of the circle. With blue above green the quotient is negative, and
    // adding 6 wraps it round: 255, 0, 128 gives about -0.502 + 6 = 5.498, or 330 degrees.
    hue = (g - b) / d + (g < b ? 6 : 0);
  } else if (max == g) {
    hue = (b - r) / d + 2;
  } else {
    hue = (r - g) / d + 4;
  }
  out.hue = hue * 60;
  return out;
}

// The colour with its lightness moved by `delta`; its alpha is kept.
Color lightness_shifted(Color c, double delta) {
  const Hsl hsl = to_hsl(c);
  // The shift is in absolute points, not relative to the present lightness: 0.4 moved by 20% aims
  // at 0.6, not 0.48.
  Color out = Color::from_hsl(hsl.hue, hsl.saturation, hsl.lightness + delta);
  // from_hsl is given no alpha, so the original's is put back.
  out.a = c.a;
  return out;
}

Value lighten(std::vector<Value>& args) { return color_value(lightness_shifted(args[0].as_color(), number(args[1]))); }
Value darken(std::vector<Value>& args) { return color_value(lightness_shifted(args[0].as_color(), -number(args[1]))); }

Value with_alpha(std::vector<Value>& args) {
  Color c = args[0].as_color();
  // 50% gives 127.5, which rounds up to 128; opacity then reads that back as 50.2%, so the round
  // trip is not exact.
  c.a = channel(std::clamp(number(args[1]), 0.0, 1.0) * 255);
  return color_value(c);
}

// The stored palettes, 0xRRGGBB.
constexpr uint32_t kCategorical[] = {0x0072B2, 0xE69F00, 0x009E73, 0xCC79A7, 0x56B4E9, 0xD55E00, 0xF0E442, 0x000000};
constexpr uint32_t kSequential[] = {0x440154, 0x472D7B, 0x3B528B, 0x2C728E, 0x21918C,
                                    0x28AE80, 0x5EC962, 0xADDC30, 0xFDE725};
// The near-white 0xF7F7F7 is the sixth of eleven stops, five on either side. A stop added to one
// side only would move it off the middle.
constexpr uint32_t kDiverging[] = {0x053061, 0x2166AC, 0x4393C3, 0x92C5DE, 0xD1E5F0, 0xF7F7F7,
                                   0xFDDBC7, 0xF4A582, 0xD6604D, 0xB2182B, 0x67001F};

std::vector<Color> palette_colors(std::string_view kind, int64_t n) {
  if (kind == "categorical") {
    constexpr size_t kDistinct = std::size(kCategorical);
    // palette has already refused counts below 1. A negative one would turn into a huge unsigned
    // number and be refused here as well.
    if (static_cast<uint64_t>(n) > kDistinct) {
      fail(fmt::format("color::palette(\"categorical\", n) has {} distinct colors; more can't all be told apart.",
                       kDistinct));
    }
    // Takes the first n in stored order, so a smaller palette is the start of a larger one and
    // reordering the table changes them.
    return unpack_palette(std::span(kCategorical, static_cast<size_t>(n)));
  }
  if (kind == "sequential" || kind == "diverging") {
    if (n > kMaxPaletteColors) fail(fmt::format("color::palette can make at most {} colors.", kMaxPaletteColors));
    eval::RunBudget::refuse_oversized("color::palette", eval::RunBudget::cell_bytes(static_cast<uint64_t>(n)));
    const std::vector<Color> stops =
        kind == "sequential" ? unpack_palette(kSequential) : unpack_palette(kDiverging);
    // A single colour comes from the middle of the gradient rather than from either end.
    if (n == 1) return {values::gradient(stops, 0.5)};
    return sample_gradient(stops, static_cast<size_t>(n));
  }
  fail(fmt::format("color::palette's kind must be \"categorical\", \"sequential\" or \"diverging\", not {}.",
                   values::debug_quoted(kind)));
}

Value palette(std::vector<Value>& args) {
  if (!args[1].is_int() || args[1].as_int() < 1) fail("color::palette needs at least 1 color.");
  const std::vector<Color> colors = palette_colors(args[0].as_text(), args[1].as_int());
  std::vector<Value> items;
  items.reserve(colors.size());
  for (Color c : colors) items.push_back(Value::color(c));
  return Value::array(values::Array::make(std::move(items), Type::flat("color")));
}

Value contrast(std::vector<Value>& args) {
  const double ratio = Color::contrast(args[0].as_color(), args[1].as_color());
  // A ratio with no decimal form reads as 0; if the rounding below fails, the unrounded value is
  // kept.
  const Decimal exact = Decimal::from_f64(ratio).value_or(Decimal::zero());
  return Value::decimal(exact.round_dp(2, values::Rounding::HalfEven).value_or(exact).normalize());
}

Value readable_text(std::vector<Value>& args) { return color_value(Color::readable_text(args[0].as_color())); }

Value red(std::vector<Value>& args) { return Value::integer(args[0].as_color().r); }
Value green(std::vector<Value>& args) { return Value::integer(args[0].as_color().g); }
Value blue(std::vector<Value>& args) { return Value::integer(args[0].as_color().b); }

// alpha / 255 at 4 places. 255 is odd, so the quotient never ends in a
// tie and rounding to the nearest is rounding half to even.
Value opacity(std::vector<Value>& args) {
  constexpr int64_t kScale = 10'000;
  const int64_t alpha = args[0].as_color().a;
  // For alpha 128, 1280000 / 255 is 5019 with remainder 155. Twice 155 exceeds 255, so the result
  // is 5020 at scale 4, that is 0.502.
  const int64_t quotient = alpha * kScale / 255;
  const int64_t remainder = alpha * kScale % 255;
  const int64_t places = quotient + (2 * remainder > 255 ? 1 : 0);
  return percent(Decimal::from_mantissa_scale(places, 4).value_or(Decimal::zero()).normalize());
}

// --- Rows --------------------------------------------------------------------

// A parameter's type: exactly that plain type, or "number" for a type
// named int or decimal without a parameter list.
bool accepts(std::string_view param, const Type& type) {
  if (param == "number") return !type.fields() && (type.name() == "int" || type.name() == "decimal");
  return !type.error_set() && !type.fields() && type.name() == param;
}

Type flat_color() { return Type::flat("color"); }
Type flat_decimal() { return Type::flat("decimal"); }
Type flat_int() { return Type::flat("int"); }
Type flat_percent() { return Type::flat("percent"); }
Type colors_array() { return Type::array_of(Type::flat("color")); }

// The length of params is both the least and the most arguments a call may have, so a row cannot
// express an optional one.
struct FunctionRow {
  std::string_view name;
  std::string_view signature;
  std::vector<std::string_view> params;  // one per argument
  Type (*result)();
  Value (*body)(std::vector<Value>&);
};

// Built on the first call and shared after that. The order of the rows is the order of the
// members, and each row's params must match the positions its body reads.
const std::vector<FunctionRow>& function_rows() {
  static const std::vector<FunctionRow> rows = {
      {"hex", "(code: text)", {"text"}, flat_color, hex},
      {"rgb", "(r: int, g: int, b: int), each 0 to 255", {"int", "int", "int"}, flat_color, rgb},
      {"hsl", "(hue: number, saturation: percent, lightness: percent)", {"number", "percent", "percent"},
       flat_color, hsl},
      {"named", "(name: text), a CSS color name", {"text"}, flat_color, named},
      {"mix", "(a: color, b: color, t: percent)", {"color", "color", "percent"}, flat_color, mix},
      {"lighten", "(c: color, amount: percent)", {"color", "percent"}, flat_color, lighten},
      {"darken", "(c: color, amount: percent)", {"color", "percent"}, flat_color, darken},
      {"with_alpha", "(c: color, opacity: percent)", {"color", "percent"}, flat_color, with_alpha},
      {"palette", "(kind: text, n: int)", {"text", "int"}, colors_array, palette},
      {"contrast", "(a: color, b: color)", {"color", "color"}, flat_decimal, contrast},
      {"readable_text", "(background: color)", {"color"}, flat_color, readable_text},
      {"red", "(c: color)", {"color"}, flat_int, red},
      {"green", "(c: color)", {"color"}, flat_int, green},
      {"blue", "(c: color)", {"color"}, flat_int, blue},
      {"opacity", "(c: color)", {"color"}, flat_percent, opacity},
  };
  return rows;
}

}  // namespace

ModuleMember member(std::string_view name, size_t min_args, size_t max_args, std::string_view signature,
                    TypeCheck check, Type result, eval::EagerFn body) {
  // The closure lives on inside the spec, so it keeps its own copies of name and signature instead
  // of the views.
  auto result_type = [name = std::string(name), signature = std::string(signature), check = std::move(check),
                      result = std::move(result)](const std::vector<Type>& args, const syntax::Call& call) {
    if (!check(args)) {
      throw ExpressionError::with_category(fmt::format("color::{} takes {}.", name, signature), ErrorCategory::Type,
                                           call.position);
    }
    return result;
  };
  return ModuleMember{std::string(name), FunctionSpec::new_eager(fmt::format("color::{}", name), min_args, max_args,
                                                                 std::move(result_type), std::move(body))};
}

Members function_members() {
  Members list;
  for (const FunctionRow& row : function_rows()) {
    auto check = [params = row.params](const std::vector<Type>& args) {
      // Stops at the shorter list, so a wrong count is not detected here; the spec's argument
      // limits cover that.
      for (size_t i = 0; i < args.size() && i < params.size(); ++i)
        if (!accepts(params[i], args[i])) return false;
      return true;
    };
    list.push_back(member(row.name, row.params.size(), row.params.size(), row.signature, std::move(check),
                          row.result(), row.body));
  }
  return list;
}

}  // namespace zelk::stdlib::color
