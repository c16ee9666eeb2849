// The built-in calendar, in force until a project brings its own: the
// public holidays of the Seychelles, in the calendar file format.
#include <stdexcept>

#include "engine/error/error.h"
#include "engine/holidays/calendar.h"

namespace zelk::holidays {

namespace {

constexpr std::string_view kDefaultLabel = "seychelles.toml";

constexpr std::string_view kDefaultText = R"toml(# Public holidays of the Seychelles.
# Fixed-date holidays falling on a Sunday are observed on the Monday after;
# the Easter-based and one-off holidays stay where they fall.
name = "Seychelles"
observed = "sunday-to-monday"

[[holiday]]
name = "New Year's Day"
date = "01-01"

[[holiday]]
name = "New Year Holiday"
date = "01-02"

[[holiday]]
name = "End of Slavery Day"
date = "02-01"
from = 2026

[[holiday]]
name = "Good Friday"
easter = -2

[[holiday]]
name = "Easter Saturday"
easter = -1

[[holiday]]
name = "Easter Sunday"
easter = 0

[[holiday]]
name = "Easter Monday"
easter = 1

[[holiday]]
name = "Labour Day"
date = "05-01"

[[holiday]]
name = "Corpus Christi"
easter = 60

[[holiday]]
name = "Constitution Day"
date = "06-18"

[[holiday]]
name = "Independence (National) Day"
date = "06-29"

[[holiday]]
name = "Assumption Day"
date = "08-15"

[[holiday]]
name = "All Saints' Day"
date = "11-01"

[[holiday]]
name = "Immaculate Conception"
date = "12-08"

[[holiday]]
name = "Christmas Day"
date = "12-25"

[[holiday]]
name = "Election holiday"
on = 2025-10-11

[[holiday]]
name = "Election holiday"
on = 2025-10-13

[[holiday]]
name = "Election holiday"
on = 2025-10-27

[[holiday]]
name = "50th Independence Day"
on = 2026-06-30
)toml";

}  // namespace

Calendar Calendar::default_calendar() {
  try {
    return parse(kDefaultText, kDefaultLabel);
  } catch (const values::ExpressionError&) {
    // The text is part of the program: failing to read it is an internal
    // failure, never a user's error.
    throw std::logic_error("the default calendar parses");
  }
}

}  // namespace zelk::holidays
