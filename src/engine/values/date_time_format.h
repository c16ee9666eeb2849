// strftime-style formatting and strict parsing of dates, times and
// date-times. Values carry no time zone, so zone directives never render.
//
// Formatting directives: %Y %C %y %m %b %h %B %d %e %a %A %w %u %U %W %G %g
// %V %j %D %x %F %v (date); %H %k %I %l %p %P %M %S %f %.f %.3f %.6f %.9f
// %3f %6f %9f %R %T %X %r (time); %c %s (both); %% %t %n. A "-", "_" or "0"
// after the "%" drops the padding of a number, pads it with spaces, or with
// zeros. %S shows 60 in a leap second; %.f writes "." and 3, 6 or 9 digits
// as needed, nothing for a whole second.
//
// Parsing directives: %Y (optional sign, at least 4 digits), %m %d %H %M
// (1 or 2 digits), %S (1 or 2 digits, 60 for a leap second), %.f (nothing,
// or "." and 1 to 9 digits) and %%; other pattern characters match
// themselves. The whole text must match and name an existing date or time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/values/date_time.h"

namespace zelk::values {

enum class CalendarFormatProblem : uint8_t {
  None,
  UnknownDirective,  // not a directive at all, or a lone "%" at the end
  NeedsDate,         // a date directive for a value without a date
  NeedsTime,         // a time directive for a value without a time of day
  NeedsTimeZone,     // %z, %Z, %:z, %+ and the like
};

struct CalendarFormatOutcome {
  CalendarFormatProblem problem = CalendarFormatProblem::None;
  std::string_view directive;  // the offending directive, a view into the pattern
  bool ok() const { return problem == CalendarFormatProblem::None; }
};

// Appends the pattern rendered with the given parts to `out`. On a problem
// `out` holds what was rendered before it.
CalendarFormatOutcome format_calendar_to(std::string& out, std::string_view pattern, std::optional<Date> date,
                                         std::optional<Time> time);
// The rendered text; None when the pattern cannot be rendered for these parts.
std::optional<std::string> format_calendar(std::string_view pattern, std::optional<Date> date,
                                           std::optional<Time> time);

std::optional<Date> parse_date(std::string_view text, std::string_view pattern);
std::optional<Time> parse_time(std::string_view text, std::string_view pattern);
std::optional<DateTime> parse_datetime(std::string_view text, std::string_view pattern);

}  // namespace zelk::values
