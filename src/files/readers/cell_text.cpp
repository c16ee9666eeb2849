// cell_text: one workbook cell as the text the table holds. Numbers are written
// without exponent; date-time serials become calendar texts in the workbook's
// 1900 or 1904 date system, by the convention the xlsx writer writes them in.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/formatting/format.h"
#include "files/readers/readers.h"
#include "files/serials/serials.h"

namespace zelk::tabular {
namespace {

constexpr double kWholeLimit = 1e15;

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

// A serial as its format shows it: a time-only format shows a bare time of
// day (a serial below 1) as the time, a date-only format a whole day as the
// date; anything else, and what a format would hide, as date and time.
std::string serial_text(double serial, SheetCellKind kind, bool date1904) {
  const auto moment = serials::moment_of(serial, date1904);
  if (!moment) return number_text(serial);
  const std::int64_t seconds = moment->millis / 1000;
  // The milliseconds a serial holds, when it holds any: ".5" for 500.
  const std::string fraction = values::fraction_of_second(static_cast<std::uint32_t>(moment->millis % 1000) * 1'000'000);
  if (kind == SheetCellKind::Time && moment->days == 0)
    return fmt::format("{:02}:{:02}:{:02}{}", seconds / 3600, seconds / 60 % 60, seconds % 60, fraction);
  const values::YearMonthDay& date = moment->date;
  if (kind == SheetCellKind::Date && moment->millis == 0)
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}", date.year, date.month, date.day, seconds / 3600,
                     seconds / 60 % 60, seconds % 60, fraction);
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
    case SheetCellKind::Date:
    case SheetCellKind::Time:
    case SheetCellKind::DateTime:
      return serial_text(cell.number, cell.kind, date1904);
    case SheetCellKind::IsoText:
      return std::string(texts.text(cell.text));
    case SheetCellKind::Error:
      return {};
  }
  return {};
}

}  // namespace zelk::tabular
