// Between the language's numbers and binary floating point: a function of
// the language called at a float, number values read as floats, float
// answers rounded back to decimals, and floats written for messages.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/calculus/calculus.h"

namespace zelk::stdlib::calculus {

using values::Decimal;
using values::ErrorCategory;
using values::throw_error;
using values::Value;

double RealFunction::call(double x) const {
  const std::optional<Decimal> point = Decimal::from_f64(x);
  if (!point)
    throw_error(ErrorCategory::Value,
                fmt::format("calculus::{} tried x = {}, which is out of range.", member, float_text(x)));
  if (!spec.implementation.is_eager()) throw_error(ErrorCategory::Value, "calculus can't call this function.");
  // Straight to the body: the check made sure it takes one decimal.
  eval::ArgumentBuffer args;
  args.values().push_back(Value::decimal(*point));
  return to_f64(spec.implementation.eager_body()(args.values()));
}

double to_f64(const Value& value) {
  if (value.is_int()) return static_cast<double>(value.as_int());
  if (value.is_decimal()) {
    const double x = value.as_decimal().to_f64();
    if (!std::isfinite(x)) throw_error(ErrorCategory::Value, "A number is out of range.");
    return x;
  }
  if (value.is_blank()) throw_error(ErrorCategory::Value, "The function gave blank, not a number.");
  throw_error(ErrorCategory::Value, "Expected a number.");
}

Value answer_to(double x, int digits) {
  if (!std::isfinite(x)) throw_error(ErrorCategory::Value, "The result isn't a finite number.");
  double y = 0;
  if (x != 0) {
    // Half away from zero at `digits` significant digits; the constant is
    // the largest double below 0.5, so that a product just under a half
    // does not round up when the addition rounds.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    const int shift = std::clamp(digits - 1 - exponent, -300, 300);
    const double scale = std::pow(10.0, shift);
    const double scaled = x * scale;
    y = std::trunc(scaled + std::copysign(0.49999999999999994, scaled)) / scale;
  }
  const std::optional<Decimal> decimal = Decimal::from_f64(y);
  if (!decimal) throw_error(ErrorCategory::Value, "The result is out of range.");
  // The float's shortest digits may run past the places the significant
  // digits reach (0.1 + 0.2 carries 17 of them): those places are cut.
  const double magnitude = std::max(std::fabs(x), 2.2250738585072014e-308);
  const int places = std::clamp(digits - 1 - static_cast<int>(std::floor(std::log10(magnitude))), 0,
                                static_cast<int>(Decimal::kMaxScale));
  const std::optional<Decimal> rounded = decimal->round_dp(static_cast<uint32_t>(places), values::Rounding::HalfEven);
  if (!rounded) throw_error(ErrorCategory::Value, "The result is out of range.");
  return Value::decimal(rounded->normalize());
}

std::string float_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The shortest round-trip digits in scientific form (d.ddde±x), spelled
  // out positionally.
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int point = exponent + 1;  // digits before the point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

}  // namespace zelk::stdlib::calculus
