// Which number formats show a cell's number as a date or time. One rule for
// every workbook reader that stores numbers with a format (xlsx, xlsm, xls,
// xlsb): a number styled with such a format is a date-time serial, read as
// the date, time of day or both that its format shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/readers/sheet_cells.h"

namespace zelk::tabular {

// The kind of a number cell styled with the format: Number, or Date, Time
// or DateTime for a format that shows a date, a time of day or both.
//
// A format the workbook defines a `code` for ("" when it defines none) is
// judged by that code, which is what the number is shown with. Outside quoted
// text, [bracketed] parts and the character after a backslash, underscore or
// asterisk, y and d (any case) show a date, h, s, AM/PM and A/P a time, and m
// a minute right after an h or right before an s, else a month. An elapsed
// part ([h], [mm], [ss], ...) makes it a number, so saved durations don't
// come back as 1899 date-times. Without a code, the built-in ids 14-17 are
// dates, 18-21, 45 and 47 times, 22 a date and time (46, [h]:mm:ss, is
// elapsed time and stays a number).
//
// Any other format leaves a number a number, however it shows it (a
// percent, a point, dollars, tonnes): only a load whose schema names a
// unit reads a number in it. For that a Number keeps the currency its
// format shows, by a bracketed symbol or code and its locale ("[$€-407]",
// "[$¥-411]", "[$CHF]") or by text shown as it is ("EUR ", "£", "$"), as
// shown_currency.h tells it: a packed code, or an unsure one for a format
// that shows a currency it can't tell for sure.
NumberStyle number_kind(std::uint32_t id, std::string_view code);

// A workbook's number formats: the codes it defines by id, each judged by
// number_kind once however many of the workbook's cell formats name it (a
// styles part of a few kilobytes may name one code of 60,000 bytes from a
// hundred thousand cell formats). Every workbook reader judges its cell
// formats through one, so reading styles costs their bytes, not cell
// formats times code length.
class NumberFormats {
 public:
  // The workbook defines `code` for format `id`; a later definition of the
  // same id replaces it.
  void define(std::uint32_t id, std::string code);
  // The kind of a number styled with format `id`: by its code when the
  // workbook defines one, else by the built-in id.
  NumberStyle kind(std::uint32_t id);

 private:
  struct Defined {
    std::string code;
    std::optional<NumberStyle> kind;  // once judged
  };
  std::unordered_map<std::uint32_t, Defined> defined_;
};

}  // namespace zelk::tabular
