// The cell tests: each takes one trimmed cell text and reads it with the
// engine's own readers (the decimal type, the calendar readers, the currency
// table), trying only the shapes a data file writes.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "files/inference/candidates.h"
#include "files/inference/inference.h"
#include "engine/schema/cell_forms.h"
#include "engine/values/currency.h"
#include "engine/values/date_time.h"
#include "engine/values/date_time_format.h"
#include "engine/values/decimal.h"
#include "engine/values/unicode.h"

namespace zelk::csv_inference {
namespace {

// Seconds may be left out; the date and time are parted by a space, never "T".
constexpr std::string_view kDatePattern = "%Y-%m-%d";
constexpr std::size_t kDateBytes = 10;
constexpr std::string_view kTimePatterns[] = {"%H:%M:%S%.f", "%H:%M"};
constexpr std::string_view kDateTimePatterns[] = {"%Y-%m-%d %H:%M:%S%.f", "%Y-%m-%d %H:%M"};
constexpr std::size_t kCodeBytes = 3;
constexpr std::uint32_t kLongestMonth = 31;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_minus(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = values::unicode::trim_white_space(text);
  if (trimmed.empty()) return {};
  // Only the end: the text's start is kept as it is.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// A money amount: digits and points only, a digit first, a plain decimal.
bool is_amount(std::string_view text) {
  if (text.empty() || !is_digit(text.front())) return false;
  for (char c : text)
    if (!is_digit(c) && c != '.') return false;
  return values::Decimal::parse(text).has_value();
}

}  // namespace

// The number forms the table builder also reads live with the schema, but
// only those a decimal holds exactly: a number that would round stays text,
// which keeps it whole.
bool is_decimal_literal(std::string_view text) { return table_workbench::is_decimal_literal(text, true); }

bool fits_boolean(std::string_view cell) {
  return equals_ignoring_ascii_case(cell, "true") || equals_ignoring_ascii_case(cell, "false");
}

bool fits_int(std::string_view cell) {
  const std::string_view digits = without_minus(cell);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!is_digit(c)) return false;
  // The sign stays on so the most negative value reads too.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  return error == std::errc{} && end == cell.data() + cell.size();
}

bool fits_decimal(std::string_view cell) { return is_decimal_literal(cell); }

bool fits_percent(std::string_view cell) { return table_workbench::fits_percent(cell); }

bool fits_tonnage(std::string_view cell) { return table_workbench::fits_tonnage(cell); }

bool fits_currency(std::string_view cell) {
  const std::string_view rest = without_minus(cell);
  if (rest.starts_with('$')) return is_amount(rest.substr(1));
  const std::size_t space = rest.rfind(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view code = rest.substr(space + 1);
  return code.size() == kCodeBytes && values::find_currency(code).has_value() &&
         is_amount(trim_end(rest.substr(0, space)));
}

bool is_number_text(std::string_view cell) {
  std::string_view rest = without_minus(cell);
  std::size_t digits = 0, i = 0;
  bool point = false;
  for (; i < rest.size(); ++i) {
    if (is_digit(rest[i])) {
      ++digits;
    } else if (rest[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == rest.size()) return true;
  if (rest[i] != 'e' && rest[i] != 'E') return false;
  rest.remove_prefix(i + 1);
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), is_digit);
}

std::uint16_t missing_day(std::string_view cell) {
  if (cell.size() < kDateBytes || cell[4] != '-' || cell[7] != '-') return 0;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(cell[i])) return 0;
  auto number = [&](std::size_t from, std::size_t count) {
    std::uint32_t n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + static_cast<std::uint32_t>(cell[i] - '0');
    return n;
  };
  const std::uint32_t year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1 || day <= values::days_in_month(year, month)) return 0;
  if (day > kLongestMonth) return 0;
  if (cell.size() == kDateBytes) return candidate_bit(Candidate::Date);
  if (cell[kDateBytes] == ' ' && fits_time(cell.substr(kDateBytes + 1))) return candidate_bit(Candidate::DateTime);
  return 0;
}

bool fits_date(std::string_view cell) {
  if (cell.size() != kDateBytes) return false;
  // The usual shape, 2024-01-05, is checked as a calendar date directly; it
  // reads with the pattern exactly when it is one.
  if (cell[4] == '-' && cell[7] == '-') {
    bool digits = true;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) digits = digits && is_digit(cell[i]);
    if (digits) {
      auto number = [&](std::size_t from, std::size_t count) {
        std::uint32_t n = 0;
        for (std::size_t i = from; i < from + count; ++i) n = n * 10 + static_cast<std::uint32_t>(cell[i] - '0');
        return n;
      };
      return values::Date::from_ymd(static_cast<std::int32_t>(number(0, 4)), number(5, 2), number(8, 2)).has_value();
    }
  }
  return values::parse_date(cell, kDatePattern).has_value();
}

bool fits_time(std::string_view cell) {
  for (std::string_view pattern : kTimePatterns)
    if (values::parse_time(cell, pattern)) return true;
  return false;
}

bool fits_datetime(std::string_view cell) {
  for (std::string_view pattern : kDateTimePatterns)
    if (values::parse_datetime(cell, pattern)) return true;
  return false;
}

}  // namespace zelk::csv_inference
