// Which number formats show a cell's number as a date or time. Shared by the
// workbook readers: a number styled with such a format is a date-time serial.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::tabular {

// Built-in format ids 14-22, 45 and 47 are dates and times (46, [h]:mm:ss, is
// elapsed time and stays a number). Any other id is a date when its custom
// `code` ("" when the workbook defines none) holds y, m, d, h or s (any case) or AM/PM or A/P outside quoted text,
// [bracketed] parts and backslash or underscore escapes, unless an elapsed
// part ([h], [mm], [ss], ...) makes it a duration.
bool is_date_format(std::uint32_t id, std::string_view code);

}  // namespace zelk::tabular
