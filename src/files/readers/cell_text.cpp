// cell_text: one workbook cell as the text the table holds. Numbers are written
// without exponent; date-time serials become calendar texts in the workbook's
// date system (1900: days from 1899-12-30; 1904: days from 1904-01-01).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

constexpr double kWholeLimit = 1e15;
constexpr std::int64_t kMillisPerDay = 86'400'000;
// Serials convert up to the end of year 9999 (2,958,465 is 9999-12-31 in the
// 1900 system); anything beyond or below zero stays a number.
constexpr double kLastSerial = 2'958'466.0;

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::string number_text(double value) {
  if (value == 0) return "0";
  if (std::fabs(value) < kWholeLimit && value == std::trunc(value))
    return std::to_string(static_cast<std::int64_t>(value));
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
  // The shortest digits that read back as the same double, placed without an
  // exponent: 1.2345678901234567e20 is 123456789012345670000, not its exact value.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = scientific.find('e');
  std::string digits;
  bool negative = false;
  for (char c : scientific.substr(0, e)) {
    if (c == '-') negative = true;
    else if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(), exponent);
  // The point goes after digit number exponent + 1.
  const int point = exponent + 1;
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string date_time_text(double serial, bool date1904) {
  if (!(serial >= 0 && serial < kLastSerial)) return number_text(serial);
  const auto millis = static_cast<std::int64_t>(std::llround(serial * static_cast<double>(kMillisPerDay)));
  const std::int64_t epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
  const Civil date = civil_from_days(epoch + millis / kMillisPerDay);
  const std::int64_t of_day = millis % kMillisPerDay;
  if (of_day == 0) return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  const std::int64_t seconds = of_day / 1000;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, seconds / 3600,
                     seconds / 60 % 60, seconds % 60);
}

}  // namespace

std::string cell_text(const SheetCell& cell, const TextStore& texts, bool date1904) {
  switch (cell.kind) {
    case SheetCellKind::Integer:
      return std::to_string(cell.integer);
    case SheetCellKind::Number:
      return number_text(cell.number);
    case SheetCellKind::Text:
      return std::string(trim_ascii(texts.text(cell.text)));
    case SheetCellKind::Boolean:
      return cell.boolean ? "true" : "false";
    case SheetCellKind::DateTime:
      return date_time_text(cell.number, date1904);
    case SheetCellKind::IsoText:
      return std::string(texts.text(cell.text));
    case SheetCellKind::Error:
      return {};
  }
  return {};
}

}  // namespace zelk::tabular
