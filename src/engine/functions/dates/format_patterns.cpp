// Digit patterns of numbers and field patterns of durations for format().
// Both are read by hand in one pass over the pattern, so nothing is compiled
// or cached between calls.
#include "engine/functions/dates/format_patterns.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::format {

namespace {

using values::Decimal;
using values::ExpressionError;
using values::i128;
namespace unicode = values::unicode;

constexpr i128 kNanosPerSecond = 1'000'000'000;
constexpr i128 kSecondsPerDay = 86'400;

bool is_integer_digit(char c) { return c == '#' || c == ',' || c == '0'; }
bool is_fraction_digit(char c) { return c == '#' || c == '0'; }

ExpressionError invalid_number_format(std::string_view pattern) {
  return ExpressionError(fmt::format("Invalid number format {}.", values::debug_quoted(pattern)));
}

ExpressionError invalid_duration_format(std::string_view pattern) {
  return ExpressionError(fmt::format("Invalid duration format {}.", values::debug_quoted(pattern)));
}

ExpressionError width_too_large() {
  return ExpressionError(
      fmt::format("format()'s width can be at most {}.", values::format_with_commas(kMaxPadWidth)));
}

void append_i128(std::string& out, i128 v) {
  char digits[48];
  char* end = digits + sizeof digits;
  char* at = end;
  // Work on the negative side, which holds the most negative value too.
  i128 n = v < 0 ? v : -v;
  do {
    *--at = static_cast<char>('0' - static_cast<int>(n % 10));
    n /= 10;
  } while (n != 0);
  if (v < 0) *--at = '-';
  out.append(at, end);
}

// Inserts "," between every three digits, counted from the right.
std::string grouped(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// A word character of a field name: a letter, a digit or "_".
bool is_word(const unicode::Decoded& d) {
  return d.valid && (d.code_point == '_' || unicode::is_alphanumeric(d.code_point));
}

// One "{name}" or "{name:0<digits>d}" starting at the "{".
struct Field {
  size_t end = 0;  // just past the "}"
  std::string_view name;
  std::string_view width;  // the digits after the "0"; empty without a width
};

std::optional<Field> match_field(std::string_view pattern, size_t open) {
  size_t at = open + 1;
  while (at < pattern.size()) {
    const unicode::Decoded d = unicode::decode(pattern, at);
    if (!is_word(d)) break;
    at += d.length;
  }
  if (at == open + 1 || at >= pattern.size()) return std::nullopt;
  const std::string_view name = pattern.substr(open + 1, at - open - 1);
  if (pattern[at] == '}') return Field{at + 1, name, {}};
  if (pattern.substr(at).starts_with(":0")) {
    const size_t digits = at + 2;
    size_t end = digits;
    while (end < pattern.size()) {
      const unicode::Decoded d = unicode::decode(pattern, end);
      if (!d.valid || !unicode::is_decimal_digit(d.code_point)) break;
      end += d.length;
    }
    if (end > digits && pattern.substr(end).starts_with("d}"))
      return Field{end + 2, name, pattern.substr(digits, end - digits)};
  }
  return std::nullopt;
}

// The width of a field; digits other than ASCII ones are refused.
uint64_t field_width(std::string_view digits, std::string_view pattern) {
  uint64_t width = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw invalid_duration_format(pattern);
    width = std::min<uint64_t>(width * 10 + static_cast<uint64_t>(c - '0'), kMaxPadWidth + 1);
  }
  if (width > static_cast<uint64_t>(kMaxPadWidth)) throw width_too_large();
  return width;
}

}  // namespace

NumberFormat parse_number_format(std::string_view pattern) {
  if (pattern.find('\n') != std::string_view::npos) throw invalid_number_format(pattern);
  // A pattern may be megabytes long with no digit in it: the scan polls.
  const size_t start = values::find_byte_polled(pattern, is_integer_digit);
  if (start == std::string_view::npos) throw invalid_number_format(pattern);
  size_t at = start;
  while (at < pattern.size() && is_integer_digit(pattern[at])) ++at;
  const std::string_view integer = pattern.substr(start, at - start);
  std::string_view fraction;
  if (at + 1 < pattern.size() && pattern[at] == '.' && is_fraction_digit(pattern[at + 1])) {
    const size_t from = at + 1;
    at = from;
    while (at < pattern.size() && is_fraction_digit(pattern[at])) ++at;
    fraction = pattern.substr(from, at - from);
  }
  NumberFormat f;
  if (at < pattern.size() && pattern[at] == '%') {
    f.percent = true;
    ++at;
  }
  if (std::all_of(integer.begin(), integer.end(), [](char c) { return c == ','; }))
    throw invalid_number_format(pattern);
  f.prefix = pattern.substr(0, start);
  f.suffix = pattern.substr(at);
  f.grouping = integer.find(',') != std::string_view::npos;
  f.min_integer_digits = static_cast<uint64_t>(std::count(integer.begin(), integer.end(), '0'));
  f.min_fraction_digits = static_cast<uint64_t>(std::count(fraction.begin(), fraction.end(), '0'));
  f.max_fraction_digits = fraction.size();
  return f;
}

std::string format_number_text(const Decimal& value, std::string_view pattern) {
  const NumberFormat f = parse_number_format(pattern);
  if (f.min_integer_digits > static_cast<uint64_t>(kMaxPadWidth)) throw width_too_large();
  Decimal v = value;
  if (f.percent) {
    const auto scaled = v.checked_mul(Decimal::from_i64(100));
    if (!scaled) throw ExpressionError::overflow();
    v = *scaled;
  }
  const bool negative = v.is_negative();
  // A decimal has at most kMaxScale places: more places in the pattern are
  // zeros written after rounding.
  const auto places = static_cast<uint32_t>(std::min<uint64_t>(f.max_fraction_digits, Decimal::kMaxScale));
  const auto rounded = v.abs().round_dp(places, values::Rounding::HalfAwayFromZero);
  if (!rounded) throw ExpressionError::overflow();

  const std::string plain = rounded->to_string();
  const size_t point = plain.find('.');
  std::string integer = plain.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : plain.substr(point + 1);
  if (fraction.size() < f.max_fraction_digits) fraction.append(f.max_fraction_digits - fraction.size(), '0');
  if (integer.size() < f.min_integer_digits) integer.insert(0, f.min_integer_digits - integer.size(), '0');
  if (f.grouping) integer = grouped(integer);
  while (fraction.size() > f.min_fraction_digits && fraction.back() == '0') fraction.pop_back();

  std::string out;
  out.reserve(f.prefix.size() + integer.size() + fraction.size() + f.suffix.size() + 3);
  out.append(f.prefix);
  if (negative) out.push_back('-');
  out.append(integer);
  if (!fraction.empty()) out.append(".").append(fraction);
  if (f.percent) out.push_back('%');
  out.append(f.suffix);
  return out;
}

std::string format_duration_text(const values::Duration& duration, std::string_view pattern) {
  // Months stay months; only days and months carry a negative sign.
  const i128 seconds = duration.nanos / kNanosPerSecond;
  const i128 within_day = seconds % kSecondsPerDay < 0 ? -(seconds % kSecondsPerDay) : seconds % kSecondsPerDay;
  const struct {
    std::string_view name;
    i128 value;
  } fields[] = {
      {"months", duration.months},
      {"days", duration.nanos / (kNanosPerSecond * kSecondsPerDay)},
      {"hours", within_day / 3600},
      {"minutes", within_day % 3600 / 60},
      {"seconds", within_day % 60},
  };

  // The pattern is walked twice, first to measure: a field of a few bytes
  // may write tens of thousands of digits, and a pattern may hold it many
  // times, so the text's size is refused before any of it is written.
  std::string out;
  RunBudget::AheadBytes size = 0;
  std::string digits;
  const auto walk = [&](bool writing) {
    size_t copied = 0;
    for (size_t at = pattern.find('{'); at != std::string_view::npos; at = pattern.find('{', at)) {
      const std::optional<Field> field = match_field(pattern, at);
      if (!field) {
        ++at;
        continue;
      }
      const auto known =
          std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) { return f.name == field->name; });
      if (known == std::end(fields)) throw invalid_duration_format(pattern);
      const uint64_t width = field->width.empty() ? 0 : field_width(field->width, pattern);
      digits.clear();
      append_i128(digits, known->value);
      const size_t zeros = digits.size() < width ? width - digits.size() : 0;
      if (writing) {
        out.append(pattern.substr(copied, at - copied));
        out.append(zeros, '0');
        out.append(digits);
      } else {
        size += (at - copied) + zeros + digits.size();
      }
      copied = at = field->end;
    }
    if (writing)
      out.append(pattern.substr(copied));
    else
      size += pattern.size() - copied;
  };
  walk(false);
  RunBudget::refuse_oversized("format()", size);
  out.reserve(static_cast<size_t>(size));
  walk(true);
  return out;
}

}  // namespace zelk::eval::format
