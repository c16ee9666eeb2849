// The cells every workbook fixture's "Data" sheet holds (the table the
// fixture generators write), a compact text of sheet cells for comparing, and
// the serials every workbook reader reads alike.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "files/readers/readers.h"
#include "files/readers/sheet_cells.h"

namespace zelk::tabular::testing {

// One cell as "row,col kind value", numbers with 17 significant digits;
// texts from the sheet's store.
inline std::string describe(const SheetCell& c, const TextStore& texts) {
  switch (c.kind) {
    case SheetCellKind::Integer: return fmt::format("{},{} int {}", c.row, c.col, c.integer);
    case SheetCellKind::Number: return fmt::format("{},{} num {:.17g}", c.row, c.col, c.number);
    case SheetCellKind::Date: return fmt::format("{},{} date {:.17g}", c.row, c.col, c.number);
    case SheetCellKind::Time: return fmt::format("{},{} time {:.17g}", c.row, c.col, c.number);
    case SheetCellKind::DateTime: return fmt::format("{},{} datetime {:.17g}", c.row, c.col, c.number);
    case SheetCellKind::Text: return fmt::format("{},{} text {}", c.row, c.col, texts.text(c.text));
    case SheetCellKind::IsoText: return fmt::format("{},{} iso {}", c.row, c.col, texts.text(c.text));
    case SheetCellKind::Boolean: return fmt::format("{},{} bool {}", c.row, c.col, c.boolean);
    case SheetCellKind::Error: return fmt::format("{},{} error", c.row, c.col);
  }
  return "?";
}

inline std::vector<std::string> describe(const SheetData& sheet) {
  std::vector<std::string> out;
  for (const SheetCell& c : sheet.cells) out.push_back(describe(c, *sheet.texts));
  return out;
}

// `midnight` is 2024-03-01 as a serial of the workbook's date system.
inline std::vector<std::string> data_sheet(double midnight) {
  const double morning = midnight + (9 * 3600 + 30 * 60 + 15.5) / 86400.0;
  return {
      "2,0 text id",
      "2,3 text name",
      "3,0 num 1",
      "3,1 num 42",
      "3,3 text forty-two",
      "5,0 num 2",
      "5,1 num 1.4999999999999999e-07",
      "5,3 text tiny",
      "6,0 num 3",
      fmt::format("6,1 date {:.17g}", midnight),
      "6,3 text midnight",
      "7,0 num 4",
      fmt::format("7,1 datetime {:.17g}", morning),
      "7,3 text morning",
      "8,0 num 5",
      "8,1 bool true",
      "8,3 text yes",
      "9,0 num 6",
      "9,1 error",
      "9,3 text error",
      "10,0 num 7",
      "10,1 num 0.0625",
      "10,3 text elapsed",
  };
}

// Serials of the 1900 system with the built-in format each is styled with
// (14 a date, 21 a time of day, 22 a date and time) and the text each reads
// as: the first days and the leap day 1900-02-29 that the system counts, a
// bare time of day, and a date-time at midnight.
struct SerialCase {
  double serial;
  std::uint16_t format;
  const char* text;
};
inline constexpr SerialCase kSerialCases[] = {
    {0, 14, "1899-12-31"}, {1, 14, "1900-01-01"},          {59, 14, "1900-02-28"},
    {60, 14, "1900-02-29"}, {61, 14, "1900-03-01"},        {0, 21, "00:00:00"},
    {0.25, 21, "06:00:00"}, {45352, 22, "2024-03-01 00:00:00"},
};

// The texts of a sheet's cells, in order.
inline std::vector<std::string> texts_of(const SheetData& sheet) {
  std::vector<std::string> out;
  for (const SheetCell& c : sheet.cells) out.push_back(cell_text(c, *sheet.texts, sheet.date1904));
  return out;
}

inline constexpr double kMidnight1900 = 45352;  // 2024-03-01, days from 1899-12-30
inline constexpr double kMidnight1904 = 43890;  // 2024-03-01, days from 1904-01-01

}  // namespace zelk::tabular::testing
