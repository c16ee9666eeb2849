// Which number formats show a cell's number as a date or time. One rule for
// every workbook reader that stores numbers with a format (xlsx, xlsm, xls,
// xlsb): a number styled with such a format is a date-time serial.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::tabular {

// A format the workbook defines a `code` for ("" when it defines none) is
// judged by that code, which is what the number is shown with: a date when it
// holds y, m, d, h or s (any case) or AM/PM or A/P outside quoted text,
// [bracketed] parts and the character after a backslash, underscore or
// asterisk, unless an elapsed part ([h], [mm], [ss], ...) makes it a duration,
// so saved durations don't come back as 1899 date-times. Without a code, the
// built-in ids 14-22, 45 and 47 are dates and times (46, [h]:mm:ss, is elapsed
// time and stays a number).
bool is_date_format(std::uint32_t id, std::string_view code);

}  // namespace zelk::tabular
