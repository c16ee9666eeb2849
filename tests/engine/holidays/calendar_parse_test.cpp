// Reading calendar files: every refusal with its exact message, in the order
// the checks run, and what accepted files turn into.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

#include "engine/error/error.h"
#include "engine/holidays/calendar.h"

namespace zelk::holidays {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

// Parses the text and returns the refusal's message, or "(accepted)" if there is none. It also
// checks on the way that the error is a Value error and carries no position, so the message alone
// has to say where the problem is.
std::string refusal(std::string_view text) {
  try {
    Calendar::parse(text, "t.toml");
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::Value);
    EXPECT_FALSE(e.position);
    return e.message;
  }
  return "(accepted)";
}

// One [[holiday]] entry named "X" with the given extra lines.
std::string entry(std::string_view lines) { return "[[holiday]]\nname = \"X\"\n" + std::string(lines); }

// Several texts hold more than one fault, and the message shows which check comes first. An entry
// with both an unknown field and no name is refused for the field, and one with "month" before
// "weekday" but no "nth" is refused for "weekday", so the order is that of the checks and not of
// the file.
TEST(HolidayCalendarParseTest, RefusesWithTheFirstProblem) {
  // Unknown names are reported in byte order, where capitals come before small letters: "Abc" wins
  // over the earlier "zed", and "When" over "when". Conflicting rules are listed as date, easter,
  // on, even though the file has them as on, easter, date.
  const struct {
    const char* name;
    // In the case beyond 32 bits, the years must be compared before they are clamped. Clamped
    // first, 9000000000 and 8000000000 would both become 2147483647, and the reversed range would
    // pass as a single year.
    std::string text;
    // Compared in full, so rewording a message means changing it here too. Entries are counted
    // from 1, and the name is added once it is known to be text. Control characters in it are
    // escaped again: the tab in "Tab\tDay" comes back as a backslash and a t.
    const char* message;
  } cases[] = {
      {"unknown settings, first in byte order", "zed = 1\nAbc = 2\n", "t.toml: unknown setting \"Abc\"."},
      {"name not text", "name = 3\n", "t.toml: \"name\" must be text."},
      {"observed not a policy", "observed = \"Sunday-to-Monday\"\n",
       "t.toml: \"observed\" must be \"none\" or \"sunday-to-monday\"."},
      {"observed not a string", "observed = true\n", "t.toml: \"observed\" must be \"none\" or \"sunday-to-monday\"."},
      {"holiday not an array", "holiday = 1\n", "t.toml: \"holiday\" must be [[holiday]] entries."},
      {"element not a table", "holiday = [1]\n", "t.toml: holiday 1: must be a table."},
      {"unknown field", entry("date = \"01-01\"\nWhen = 1\nwhen = 2\n"),
       "t.toml: holiday 1 (\"X\"): unknown field \"When\"."},
      {"unknown field before a missing name", "[[holiday]]\ndate = \"01-01\"\nzzz = 1\n",
       "t.toml: holiday 1: unknown field \"zzz\"."},
      {"no name", "[[holiday]]\ndate = \"01-01\"\n", "t.toml: holiday 1: needs a \"name\"."},
      {"name not a string", "[[holiday]]\nname = 5\ndate = \"01-01\"\n", "t.toml: holiday 1: \"name\" must be text."},
      {"no rule", entry(""), "t.toml: holiday 1 (\"X\"): needs one rule: \"date\", \"nth\", \"easter\" or \"on\"."},
      {"several rules in fixed order", entry("on = 2025-01-01\neaster = 1\ndate = \"01-01\"\n"),
       "t.toml: holiday 1 (\"X\"): has more than one rule: date, easter, on."},
      {"on not a date", entry("on = \"2025-13-01\"\n"),
       "t.toml: holiday 1 (\"X\"): \"on\" must be a date like 2026-11-02."},
      {"on with a time", entry("on = \"2025-10-11T10:00\"\n"),
       "t.toml: holiday 1 (\"X\"): \"on\" must be a date like 2026-11-02."},
      {"on a number", entry("on = 20251011\n"), "t.toml: holiday 1 (\"X\"): \"on\" must be a date like 2026-11-02."},
      {"nth not an integer", entry("nth = 1.5\n"), "t.toml: holiday 1 (\"X\"): \"nth\" must be a whole number."},
      {"nth zero", entry("nth = 0\nweekday = \"mon\"\nmonth = 1\n"),
       "t.toml: holiday 1 (\"X\"): \"nth\" must be 1 to 5, or -1 for the last."},
      {"nth six", entry("nth = 6\nweekday = \"mon\"\nmonth = 1\n"),
       "t.toml: holiday 1 (\"X\"): \"nth\" must be 1 to 5, or -1 for the last."},
      {"weekday missing", entry("nth = 1\nmonth = 1\n"),
       "t.toml: holiday 1 (\"X\"): an \"nth\" rule needs a \"weekday\", like \"mon\"."},
      {"weekday not a string", entry("nth = 1\nweekday = 1\nmonth = 1\n"),
       "t.toml: holiday 1 (\"X\"): an \"nth\" rule needs a \"weekday\", like \"mon\"."},
      {"weekday tues", entry("nth = 1\nweekday = \"tues\"\nmonth = 1\n"),
       "t.toml: holiday 1 (\"X\"): \"weekday\" must be \"mon\" to \"sun\", not \"tues\"."},
      {"month missing", entry("nth = 1\nweekday = \"mon\"\n"),
       "t.toml: holiday 1 (\"X\"): an \"nth\" rule needs a \"month\", 1 to 12."},
      {"month not an integer", entry("nth = 1\nweekday = \"mon\"\nmonth = \"may\"\n"),
       "t.toml: holiday 1 (\"X\"): \"month\" must be a whole number."},
      {"month thirteen", entry("nth = 1\nweekday = \"mon\"\nmonth = 13\n"),
       "t.toml: holiday 1 (\"X\"): \"month\" must be 1 to 12."},
      {"easter not an integer", entry("easter = \"1\"\n"),
       "t.toml: holiday 1 (\"X\"): \"easter\" must be a whole number."},
      {"date not a string", entry("date = 1225\n"), "t.toml: holiday 1 (\"X\"): \"date\" must be text like \"12-25\"."},
      {"date of four characters", entry("date = \"2-29\"\n"),
       "t.toml: holiday 1 (\"X\"): \"date\" must be a month and day like \"12-25\", not \"2-29\"."},
      {"date of six characters", entry("date = \"012-25\"\n"),
       "t.toml: holiday 1 (\"X\"): \"date\" must be a month and day like \"12-25\", not \"012-25\"."},
      {"date that no year has", entry("date = \"02-30\"\n"),
       "t.toml: holiday 1 (\"X\"): \"date\" must be a month and day like \"12-25\", not \"02-30\"."},
      {"date without a dash", entry("date = \"12/25\"\n"),
       "t.toml: holiday 1 (\"X\"): \"date\" must be a month and day like \"12-25\", not \"12/25\"."},
      {"date of letters", entry("date = \"ab-cd\"\n"),
       "t.toml: holiday 1 (\"X\"): \"date\" must be a month and day like \"12-25\", not \"ab-cd\"."},
      {"weekday without nth", entry("date = \"01-01\"\nmonth = 1\nweekday = \"mon\"\n"),
       "t.toml: holiday 1 (\"X\"): \"weekday\" only goes with an \"nth\" rule."},
      {"month without nth", entry("easter = 0\nmonth = 1\n"),
       "t.toml: holiday 1 (\"X\"): \"month\" only goes with an \"nth\" rule."},
      {"from not an integer", entry("easter = 0\nfrom = \"2020\"\n"),
       "t.toml: holiday 1 (\"X\"): \"from\" must be a whole number."},
      {"until not an integer", entry("easter = 0\nuntil = 2020.0\n"),
       "t.toml: holiday 1 (\"X\"): \"until\" must be a whole number."},
      {"from after until", entry("date = \"01-01\"\nfrom = 2026\nuntil = 2025\n"),
       "t.toml: holiday 1 (\"X\"): \"from\" is after \"until\"."},
      {"from after until beyond 32 bits", entry("date = \"01-01\"\nfrom = 9000000000\nuntil = 8000000000\n"),
       "t.toml: holiday 1 (\"X\"): \"from\" is after \"until\"."},
      {"observed not a boolean", entry("date = \"01-01\"\nobserved = \"yes\"\n"),
       "t.toml: holiday 1 (\"X\"): \"observed\" must be true or false."},
      {"the second entry is designated", entry("date = \"01-01\"\n") + "[[holiday]]\nname = \"Tab\\tDay\"\n",
       "t.toml: holiday 2 (\"Tab\\tDay\"): needs one rule: \"date\", \"nth\", \"easter\" or \"on\"."},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the case name tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.name;
}

TEST(HolidayCalendarParseTest, TomlSyntaxErrorNamesTheLabelAndEndsWithOneFullStop) {
  const std::string message = refusal("name = \n");
  // The wording in between belongs to the TOML parser, so just the label at the start and the
  // single full stop at the end are checked.
  EXPECT_TRUE(message.starts_with("t.toml: ")) << message;
  EXPECT_TRUE(message.ends_with(".") && !message.ends_with("..")) << message;
}

// No text at all is accepted and gives the fallbacks: the name "custom", no observed policy and no
// holidays. Christmas is checked to show that the default calendar's rules aren't mixed in.
TEST(HolidayCalendarParseTest, EmptyDocumentIsACustomCalendarWithoutHolidays) {
  const Calendar calendar = Calendar::parse("", "t.toml");
  EXPECT_EQ(calendar.name(), "custom");
  EXPECT_EQ(calendar.observed_policy(), ObservedPolicy::None);
  EXPECT_TRUE(calendar.holidays().empty());
  EXPECT_FALSE(calendar.is_holiday(*Date::from_ymd(2024, 12, 25)));
}

// Covers spellings that are accepted as well as the rule kinds: weekdays in capitals, short or in
// full; "on" as a TOML date or as text with single digits, like "2025-1-5"; and equal "from" and
// "until", which limit a rule to one year.
TEST(HolidayCalendarParseTest, ReadsEveryRuleKind) {
  const Calendar calendar = Calendar::parse(R"(
name = "Mine"
[[holiday]]
name = "A"
date = "+1-25"
[[holiday]]
name = "B"
nth = -1
weekday = "FRIDAY"
month = 11
[[holiday]]
name = "C"
nth = 2
weekday = "TUE"
month = 3
[[holiday]]
name = "D"
easter = -2
from = 2020
until = 2020
[[holiday]]
name = "E"
on = 2025-10-11
[[holiday]]
name = "F"
on = "2025-1-5"
[[holiday]]
name = "G"
date = "01-02"
from = -9000000000
until = 9000000000
)",
                                            "t.toml");
  EXPECT_EQ(calendar.name(), "Mine");
  const auto& h = calendar.holidays();
  // ASSERT stops the test here on a wrong count, since the indexing below would otherwise run past
  // the end.
  ASSERT_EQ(h.size(), 7u);
  const auto* md = std::get_if<MonthDay>(&h[0].rule);
  ASSERT_TRUE(md);
  // "+1-25" has the five characters and the dash in third place that a date needs, and its month
  // part "+1" is read as the number 1.
  EXPECT_EQ(md->month, 1u);
  EXPECT_EQ(md->day, 25u);
  const auto* last = std::get_if<NthWeekday>(&h[1].rule);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->nth, -1);
  // Weekdays are stored counting from Monday as 0, so Friday is 4 and Tuesday, below, is 1.
  EXPECT_EQ(last->weekday, 4u);
  EXPECT_EQ(std::get<NthWeekday>(h[2].rule).weekday, 1u);
  EXPECT_EQ(std::get<EasterOffset>(h[3].rule).offset, -2);
  EXPECT_EQ(h[3].from, 2020);
  EXPECT_EQ(h[3].until, 2020);
  EXPECT_EQ(std::get<OneOff>(h[4].rule).date, *Date::from_ymd(2025, 10, 11));
  EXPECT_EQ(std::get<OneOff>(h[5].rule).date, *Date::from_ymd(2025, 1, 5));
  // Years beyond 32 bits are clamped, not wrapped.
  EXPECT_EQ(h[6].from, std::numeric_limits<int32_t>::min());
  // 9000000000 becomes 2147483647, where wrapping would have given 410065408 and a limit that
  // means something else.
  EXPECT_EQ(h[6].until, std::numeric_limits<int32_t>::max());
}

// When an entry has no "observed" of its own, "date" and "nth" rules take it from the calendar's
// policy, while "easter" and "on" rules stay unmoved under every policy here. An entry's own value
// wins both ways: the fifth is moved even under "none", and the sixth is kept even under
// "sunday-to-monday".
TEST(HolidayCalendarParseTest, ObservedDefaultsFollowThePolicyForFixedDatesOnly) {
  const char* rules = R"(
[[holiday]]
name = "date"
date = "01-01"
[[holiday]]
name = "nth"
nth = 1
weekday = "mon"
month = 1
[[holiday]]
name = "easter"
easter = 0
[[holiday]]
name = "on"
on = 2025-01-01
[[holiday]]
name = "easter moved"
easter = 1
observed = true
[[holiday]]
name = "date kept"
date = "01-03"
observed = false
)";
  const struct {
    const char* policy;
    // In the order of the entries in the rules text above, so adding or moving an entry there
    // means changing every row.
    bool expected[6];
  } cases[] = {
      {"", {false, false, false, false, true, false}},
      {"observed = \"none\"\n", {false, false, false, false, true, false}},
      {"observed = \"sunday-to-monday\"\n", {true, true, false, false, true, false}},
  };
  for (const auto& c : cases) {
    // The policy line must come before the rules. After a [[holiday]] header, the same key would
    // belong to that entry and set its own flag instead of the calendar's policy.
    const Calendar calendar = Calendar::parse(std::string(c.policy) + rules, "t.toml");
    ASSERT_EQ(calendar.holidays().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(calendar.holidays()[i].observed, c.expected[i]) << c.policy << calendar.holidays()[i].name;
  }
}

TEST(HolidayCalendarParseTest, DefaultCalendarHasItsNineteenRules) {
  const Calendar calendar = Calendar::default_calendar();
  EXPECT_EQ(calendar.name(), "Seychelles");
  EXPECT_EQ(calendar.observed_policy(), ObservedPolicy::SundayToMonday);
  ASSERT_EQ(calendar.holidays().size(), 19u);
  // The first and last names pin the order as well as the count. Order matters because the earlier
  // of two rules claiming the same day gives it its name.
  EXPECT_EQ(calendar.holidays().front().name, "New Year's Day");
  EXPECT_EQ(calendar.holidays().back().name, "50th Independence Day");
}

}  // namespace
}  // namespace zelk::holidays
