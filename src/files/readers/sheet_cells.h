// The raw cells of one worksheet, as every workbook reader (xlsx, xlsm, ods, xls,
// xlsb) hands them over: only the cells that hold a value, in row-major order, with
// zero-based row and column numbers. Kept sparse on purpose: a sheet whose only
// cells are A1 and XFD1048576 costs two entries, never the rectangle between them.
// Texts are numbers in the sheet's TextStore, so cells that repeat a text
// (a shared string, a repeated ods cell) share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/readers/text_store.h"

namespace zelk::tabular {

enum class SheetCellKind : std::uint8_t {
  Integer,   // `integer`
  Number,    // floating-point `number`
  Text,      // `text`, untrimmed as stored
  Boolean,   // `boolean`
  // `number` is a serial in the sheet's date system (`date1904`), styled
  // with a format that shows a date alone, a time of day alone, or both.
  Date,
  Time,
  DateTime,
  IsoText,   // an ISO date-time or duration text, kept as stored (ods)
  Error,     // an error value (#DIV/0! and the like): reads as ""
};

// A three-letter currency code packed into 16 bits (0 for none), as a
// number cell whose format shows that currency carries it (codes from
// kUnsureCurrency up, shown_currency.h, say it shows one not told for sure).
constexpr std::uint16_t pack_code(std::string_view code) {
  return static_cast<std::uint16_t>(((code[0] - 'A') * 26 + (code[1] - 'A')) * 26 + (code[2] - 'A') + 1);
}
inline std::string unpack_code(std::uint16_t packed) {
  const int n = packed - 1;
  return {static_cast<char>('A' + n / 676), static_cast<char>('A' + n / 26 % 26), static_cast<char>('A' + n % 26)};
}

// How a number styled with one cell format reads: its kind and, for a
// Number whose format shows a currency, that currency's code.
struct NumberStyle {
  SheetCellKind kind = SheetCellKind::Number;
  std::uint16_t code = 0;
};

// One cell: its value in the member its kind names.
struct SheetCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  SheetCellKind kind = SheetCellKind::Text;
  std::uint16_t code = 0;  // Number: the code of the currency its format shows, or 0
  union {
    std::int64_t integer = 0;  // Integer
    double number;             // Number, Date, Time, DateTime
    bool boolean;              // Boolean
    std::uint32_t text;        // Text, IsoText: the number of the text in the sheet's TextStore
  };
};

struct SheetData {
  std::vector<SheetCell> cells;  // row-major, one entry per cell holding a value
  bool date1904 = false;         // serials count days from 1904-01-01, not 1899-12-30
  std::shared_ptr<TextStore> texts = std::make_shared<TextStore>();  // the cells' texts
};

// One opened workbook. Failures throw `WorkbookError` with the reader's own text,
// which the caller prefixes with the path.
class Workbook {
 public:
  virtual ~Workbook() = default;
  virtual std::vector<std::string> sheet_names() const = 0;
  virtual SheetData read_sheet(std::size_t index) = 0;
};

struct WorkbookError {
  std::string text;
};

// Readers by format; each throws `WorkbookError` when the file can't be opened.
std::unique_ptr<Workbook> open_xlsx(const std::string& path);  // xlsx and xlsm
std::unique_ptr<Workbook> open_ods(const std::string& path);
std::unique_ptr<Workbook> open_xls(const std::string& path);   // BIFF8 in a compound file
std::unique_ptr<Workbook> open_xlsb(const std::string& path);  // BIFF12 in a zip

}  // namespace zelk::tabular
