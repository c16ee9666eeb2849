// Whether a spreadsheet number format shows its number as a date-time. Every
// workbook reader that stores numbers with a format (xlsx, xls, xlsb) asks the
// same question, so the rule lives here once.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::tabular {

// True for the built-in date and time format ids (14 to 22, 45, 47). Id 46
// ([h]:mm:ss) is an elapsed time and reads as a number.
bool is_builtin_date_format(std::uint32_t id);

// True when a format code shows a date or time: a y, m, d, h or s (any case)
// or an AM/PM outside quoted text, [bracketed] parts and escaped characters.
// An elapsed part ([h], [mm], [ss], …) makes the whole code a number format,
// so saved durations don't come back as 1899 date-times.
bool is_date_format_code(std::string_view code);

// The rule a reader applies to a cell's format: its own code when the
// workbook defines one for `id` (`code` non-empty), else the built-in ids.
bool is_date_format(std::uint32_t id, std::string_view code);

}  // namespace zelk::tabular
