// The format built-in: a number, quantity, fraction, date, time, date-time
// or duration written as text under a pattern. Numbers and quantities take
// digit patterns, fractions add "?/?" forms, durations named fields and
// calendar values strftime-style directives. It is unrelated to the display
// text of values.
#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "engine/functions/dates/format_patterns.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/values/date_time_format.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

namespace {

using syntax::Call;
using values::Kind;

constexpr std::array<std::string_view, 10> kFormattable = {"int",      "decimal", "currency", "tonnage",  "percent",
                                                            "fraction", "date",    "time",     "datetime", "duration"};

ExpressionError cannot_format(const Type& type) {
  return ExpressionError(fmt::format("text() cannot format {}.", type.to_string()));
}

Type format_result(const std::vector<Type>& args, const Call& call) {
  static const Type text = Type::flat("text");
  if (args[1].to_string() != "text") throw fail(call, "text()'s format must be text.");
  const std::string& shown = args[0].to_string();
  if (std::find(kFormattable.begin(), kFormattable.end(), shown) == kFormattable.end())
    throw fail(call, cannot_format(args[0]).message);
  return text;
}

// "1 1/2" under a "#" pattern with "?/?", "3/2" under any other "?/?"
// pattern, otherwise the fraction's decimal under the digit pattern, or
// "3/2" when the pattern is no digit pattern.
std::string format_fraction(values::Fraction f, std::string_view pattern) {
  const std::string_view trimmed = values::unicode::trim_white_space(pattern);
  const bool fraction_form = trimmed.find("?/?") != std::string_view::npos;
  if (fraction_form && trimmed.starts_with('#')) {
    // Both truncate toward zero, so the remainder carries the numerator's
    // sign and its magnitude is below the denominator.
    const int64_t whole = f.numerator / f.denominator;
    const int64_t rest = f.numerator % f.denominator < 0 ? -(f.numerator % f.denominator) : f.numerator % f.denominator;
    if (rest == 0) return fmt::format("{}", whole);
    if (whole == 0) return fmt::format("{}/{}", f.numerator, f.denominator);
    return fmt::format("{} {}/{}", whole, rest, f.denominator);
  }
  if (!fraction_form) {
    try {
      return format::format_number_text(f.to_decimal(), pattern);
    } catch (const ExpressionError&) {
      // A pattern that cannot write the fraction's decimal leaves it as n/d.
    }
  }
  return fmt::format("{}/{}", f.numerator, f.denominator);
}

// Calendar values are rendered with only the parts they have: no time of day
// for a date, no date for a time, and never a zone.
std::string format_calendar(std::string_view pattern, std::optional<values::Date> date,
                            std::optional<values::Time> time, std::string_view type_name) {
  std::string out;
  if (!values::format_calendar_to(out, pattern, date, time).ok()) {
    throw ExpressionError(
        fmt::format("format() can't render {} for a {}.", values::debug_quoted(pattern), type_name));
  }
  return out;
}

Value format_value_impl(std::vector<Value>& args) {
  if (!args[1].is_text()) throw ExpressionError("text()'s format must be text.");
  const std::string_view pattern = args[1].as_text();
  const Value& v = args[0];
  switch (v.kind()) {
    case Kind::Number: {
      const values::Decimal d = v.is_int() ? values::Decimal::from_i64(v.as_int()) : v.as_decimal();
      return Value::text(format::format_number_text(d, pattern));
    }
    case Kind::Quantity:
      return Value::text(format::format_number_text(v.as_quantity().value, pattern));
    case Kind::Date:
      return Value::text(format_calendar(pattern, v.as_date(), std::nullopt, "date"));
    case Kind::DateTime:
      return Value::text(format_calendar(pattern, v.as_datetime().date, v.as_datetime().time, "datetime"));
    case Kind::Time:
      return Value::text(format_calendar(pattern, std::nullopt, v.as_time(), "time"));
    case Kind::Duration:
      return Value::text(format::format_duration_text(v.as_duration(), pattern));
    case Kind::Fraction:
      return Value::text(format_fraction(v.as_fraction(), pattern));
    default:
      throw cannot_format(values::type_of(v));
  }
}

}  // namespace

void register_format(FunctionTable& table) {
  table.insert("format", share(FunctionSpec::new_eager("format", 2, 2, format_result, format_value_impl)));
}

}  // namespace zelk::eval
