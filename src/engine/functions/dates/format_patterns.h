// The patterns of the format built-in: spreadsheet-like digit patterns for
// numbers ("#,##0.00", "0.0%", "$#,##0.##") and named fields in braces for
// durations ("{days}d {hours:02d}:{minutes:02d}"). Both throw the call's
// error (no position, no category unless stated) for a pattern they refuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/decimal.h"
#include "engine/values/duration.h"

namespace zelk::eval::format {

// A parsed digit pattern: the prefix, a run of "#", "," and "0" with an
// optional "." and "#"/"0" places and an optional "%", then the suffix.
struct NumberFormat {
  std::string_view prefix;
  std::string_view suffix;
  uint64_t min_integer_digits = 0;   // "0"s before the "."
  uint64_t min_fraction_digits = 0;  // "0"s after it
  uint64_t max_fraction_digits = 0;  // "#"s and "0"s after it
  bool grouping = false;             // "," among the integer part
  bool percent = false;              // the digit pattern ends in "%"
};

// The digit pattern starts at the first "#", "," or "0" of the pattern.
// Refuses a pattern without one, with a line break, or whose integer part
// holds commas only: "Invalid number format {}." (the pattern quoted). The
// views point into `pattern`.
NumberFormat parse_number_format(std::string_view pattern);

// The number under the pattern: scaled by 100 for a percent pattern,
// rounded half away from zero to the pattern's places, zero-padded and
// grouped; a negative number keeps its "-" even when it rounds to zero.
// Overflow when scaling or rounding leaves the decimal range; a zero
// padding wider than the padding limit fails with "format()'s width can be
// at most 65,535.".
std::string format_number_text(const values::Decimal& value, std::string_view pattern);

// The duration with each "{field}" or "{field:0Nd}" (N the width the value
// is zero-padded to) replaced by months, days, hours, minutes or seconds;
// other text, braces that form no field included, is copied. An unknown
// field name fails with "Invalid duration format {}.".
std::string format_duration_text(const values::Duration& duration, std::string_view pattern);

}  // namespace zelk::eval::format
