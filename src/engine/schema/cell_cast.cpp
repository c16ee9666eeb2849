// Reading cell texts as values. The route is chosen once per column; the
// plain forms of the common types are read straight from the cell, anything
// else goes the general way, so the values and messages are the casts' and
// the literal decoders'.
#include "engine/schema/cell_cast.h"

#include <fmt/format.h>

#include "engine/casts/text_converters.h"
#include "engine/error/error.h"
#include "engine/schema/cell_forms.h"
#include "engine/schema/cell_literals.h"
#include "engine/values/checked.h"
#include "engine/values/date_time_format.h"
#include "engine/values/unicode.h"
#include "engine/schema/limits.h"

namespace zelk::table_workbench {

using values::Decimal;
using values::ExpressionError;
using values::Type;
using values::Value;
using values::unicode::trim_white_space;

namespace {

// The date-time forms column inference accepts: seconds optional, a space
// between date and time. The cast reads the first (and a "T" form), not the
// second.
constexpr std::string_view kSecondsDateTime = "%Y-%m-%d %H:%M:%S%.f";
constexpr std::string_view kMinutesDateTime = "%Y-%m-%d %H:%M";
constexpr uint64_t kPercentScale = 100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cell that no trimming would change: its first and last bytes are visible
// ASCII (any other white space begins with a byte of 0x80 or more).
bool is_untrimmed_ascii(std::string_view cell) {
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  return !cell.empty() && visible(cell.front()) && visible(cell.back());
}

// "-"? and 1 to kPlainIntDigits digits.
std::optional<int64_t> plain_int(std::string_view cell) {
  const bool negative = !cell.empty() && cell.front() == '-';
  if (negative) cell.remove_prefix(1);
  if (cell.empty() || cell.size() > kPlainIntDigits) return std::nullopt;
  int64_t n = 0;
  for (char c : cell) {
    if (!is_digit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

// "YYYY-MM-DD" with digits only, as a valid calendar date.
std::optional<values::Date> plain_date(std::string_view cell) {
  constexpr size_t kDateBytes = 10;
  if (cell.size() != kDateBytes || cell[4] != '-' || cell[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(cell[i])) return std::nullopt;
  auto digits = [&](size_t from, size_t count) {
    uint32_t n = 0;
    for (size_t i = from; i < from + count; ++i) n = n * 10 + static_cast<uint32_t>(cell[i] - '0');
    return n;
  };
  return values::Date::from_ymd(static_cast<int32_t>(digits(0, 4)), digits(5, 2), digits(8, 2));
}

std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

CellReader::CellReader(const Type& type) : type_(type) {
  const std::string& target = type.to_string();
  static constexpr std::pair<std::string_view, Route> kDirect[] = {
      {"text", Route::Text},         {"int", Route::Int},           {"decimal", Route::Decimal},
      {"date", Route::Date},         {"datetime", Route::DateTime}, {"blob", Route::Blob},
      {"tonnage", Route::Tonnage},   {"percent", Route::Percent},   {"duration", Route::Duration},
      {"complex", Route::Complex},
  };
  rule_ = ops::find_cast("text", target);
  for (const auto& [name, route] : kDirect)
    if (name == target) route_ = route;
}

Value CellReader::read(std::string_view cell, bool* rounded) const {
  switch (route_) {
    case Route::Text:
      return Value::text(cell);
    case Route::Int:
      if (const auto n = plain_int(cell)) return Value::integer(*n);
      return cast(cell);
    case Route::Decimal: {
      // The largest magnitude reads as infinity, a change as much as a
      // rounding is.
      bool lost = false;
      if (is_untrimmed_ascii(cell))
        if (const auto d = Decimal::parse(cell, lost)) {
          if (rounded) *rounded = lost || values::is_infinite(*d);
          return Value::decimal(*d);
        }
      Value value = cast(cell);
      // The cast reads the trimmed number with the same reader.
      if (rounded) {
        Decimal::parse(trim_white_space(cell), *rounded);
        *rounded = *rounded || (value.is(values::Kind::Number) && !value.is_int() && values::is_infinite(value.as_decimal()));
      }
      return value;
    }
    case Route::Date:
      if (const auto d = plain_date(cell)) return Value::date(*d);
      return cast(cell);
    case Route::DateTime: {
      // The inferred forms first, without the detour of a refused cast.
      const std::string_view trimmed = trim_white_space(cell);
      for (std::string_view pattern : {kSecondsDateTime, kMinutesDateTime})
        if (const auto dt = values::parse_datetime(trimmed, pattern)) return Value::datetime(*dt);
      return cast(cell);
    }
    case Route::Blob: {
      std::string_view hex = cell;
      if (hex.size() > 2 && hex.starts_with("x\"") && hex.ends_with('"')) hex = hex.substr(2, hex.size() - 3);
      try {
        return Value::blob(values::Blob::from_hex(trim_white_space(hex)));
      } catch (const ExpressionError& error) {
        throw ExpressionError(error.message);
      }
    }
    case Route::Tonnage: {
      const std::string_view trimmed = trim_white_space(cell);
      if (fits_tonnage(trimmed))
        if (const auto amount = Decimal::parse(trim_end(trimmed.substr(0, trimmed.size() - 1))))
          return Value::quantity(values::Quantity::make(*amount, values::Unit::tonnage()));
      return tonnage_cell(cell);
    }
    case Route::Percent: {
      const std::string_view trimmed = trim_white_space(cell);
      if (fits_percent(trimmed))
        if (const auto amount = Decimal::parse(trimmed.substr(0, trimmed.size() - 1)))
          if (const auto fraction = amount->checked_div(Decimal::from_i64(kPercentScale)))
            return Value::quantity(values::Quantity::make(*fraction, values::Unit::percent()));
      return percent_cell(cell);
    }
    case Route::Duration:
      return duration_cell(cell);
    case Route::Complex:
      return complex_cell(cell);
    case Route::Cast:
      return cast(cell);
  }
  return cast(cell);
}

Value CellReader::cast(std::string_view cell) const {
  // Every column type has a route or a cast; a reader of another type
  // reads nothing.
  if (!rule_) throw ops::not_valid(cell, type_.to_string());
  Value value;
  try {
    value = (*rule_->converter)(Value::text(cell));
  } catch (const ExpressionError& error) {
    throw ExpressionError(error.message);
  }
  // A converter answers with its rule's type; anything else is refused
  // rather than put into a column declared otherwise.
  const Type* flat = values::flat_type_of(value);
  if (!flat || !(*flat == rule_->result))
    throw ExpressionError(fmt::format("Cast to {} produced {}, expected {}.", type_.to_string(),
                                      values::type_of(value).to_string(), rule_->result.to_string()));
  return value;
}

Value cast_editor_value_with(std::string_view cell, const Type& type) { return CellReader(type).read(cell); }

}  // namespace zelk::table_workbench
