// Reading a calendar file: the TOML document, its settings and each
// [[holiday]] entry, checked in a fixed order so that the first problem is
// the one reported, and loading the file from disk.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "engine/beneath/beneath.h"
#include "engine/error/error.h"
#include "engine/holidays/calendar.h"
#include "engine/holidays/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::holidays {

namespace {

using values::debug_quoted;
using values::ErrorCategory;
using values::ExpressionError;

// A count with its thousands separated by commas, as sizes are shown.
std::string with_commas(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left. 1048577 has seven digits, so
    // commas come before index 1 (six left) and index 4 (three left), giving "1,048,577". The i >
    // 0 test keeps a six-digit number from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Both lists are closed: a key outside them is an error, so a misspelt field is reported rather
// than ignored. A new field must be added here as well as read below.
constexpr std::string_view kSettingKeys[] = {"holiday", "name", "observed"};
constexpr std::string_view kHolidayKeys[] = {"date", "easter",   "from", "month", "name",
                                             "nth",  "observed", "on",   "until", "weekday"};
// The rule keys, in the order a message lists them.
constexpr std::string_view kRuleKeys[] = {"date", "nth", "easter", "on"};
// Any leap year checks that a "date" names a real day.
constexpr int32_t kLeapYear = 2000;
constexpr size_t kMonthDayLength = 5;  // "12-25"

// Being [[noreturn]] and throwing, it lets callers dereference a pointer or optional right after
// the check that failed it.
[[noreturn]] void fail(std::string message) {
  throw ExpressionError::with_category(std::move(message), ErrorCategory::Value);
}

// The table's keys in byte order, so that of several unknown keys the same
// one is always reported first.
std::vector<std::string_view> sorted_keys(const toml::table& table) {
  std::vector<std::string_view> keys;
  keys.reserve(table.size());
  // The views point into the table's own keys, so the result must not outlive the table.
  for (const auto& [key, node] : table) keys.push_back(key.str());
  std::sort(keys.begin(), keys.end());
  return keys;
}

template <size_t N>
bool is_one_of(std::string_view key, const std::string_view (&allowed)[N]) {
  return std::find(std::begin(allowed), std::end(allowed), key) != std::end(allowed);
}

// A decimal number of at least one digit, a leading "+" allowed.
std::optional<uint32_t> read_unsigned(std::string_view text) {
  // Only one sign is removed; in "++5" the second "+" is then refused as a non-digit.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so the value is at most 32 bits wide before the next
    // multiplication and the 64-bit sum can't overflow. 4294967295 passes and 4294967296 does not.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// "2025-10-11": year, month and day in decimal digits, nothing after.
std::optional<Date> read_iso_date(std::string_view text) {
  const size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view year_text = text.substr(0, first);
  // read_unsigned would take a leading "+", so it is ruled out here and for the month and day
  // below. A leading "-" puts the first dash at position 0, which leaves the year empty and fails
  // here too.
  if (year_text.empty() || year_text.front() == '+') return std::nullopt;
  const std::optional<uint32_t> year = read_unsigned(year_text);
  const std::string_view month_text = text.substr(first + 1, second - first - 1);
  // The day takes all the text after the second dash, so a trailing time or a third dash makes it
  // unreadable instead of being dropped.
  const std::string_view day_text = text.substr(second + 1);
  if (month_text.starts_with('+') || day_text.starts_with('+')) return std::nullopt;
  const std::optional<uint32_t> month = read_unsigned(month_text);
  const std::optional<uint32_t> day = read_unsigned(day_text);
  // The year is read as unsigned 32-bit but a Date takes a signed one; without this bound the cast
  // below could turn a huge year negative.
  if (!year || !month || !day || *year > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  return Date::from_ymd(static_cast<int32_t>(*year), *month, *day);
}

int32_t clamp_year(int64_t year) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(year, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// One [[holiday]] entry, its messages prefixed with its label and
// designation.
class HolidayReader {
 public:
  // Only builds the message prefix and reports nothing itself, so even an entry that is not a
  // table or has no usable name can be named by its 1-based position. The element is kept by
  // reference and must outlive the reader.
  HolidayReader(const toml::node& element, size_t position, std::string_view label) : element_(element) {
    const toml::table* table = element.as_table();
    const toml::node* name = table ? table->get("name") : nullptr;
    prefix_ = name && name->is_string()
                  ? fmt::format("{}: holiday {} ({}): ", label, position, debug_quoted(name->as_string()->get()))
                  : fmt::format("{}: holiday {}: ", label, position);
  }

  // Checks run from the general to the particular: table, unknown fields, name, the single rule,
  // year range, then observed. Moving a step changes which problem a file with several is reported
  // for.
  Holiday read(ObservedPolicy policy) const {
    const toml::table* table = element_.as_table();
    if (!table) error("must be a table.");
    for (std::string_view key : sorted_keys(*table))
      if (!is_one_of(key, kHolidayKeys)) error(fmt::format("unknown field {}.", debug_quoted(key)));

    Holiday holiday;
    const toml::node* name = table->get("name");
    if (!name) error("needs a \"name\".");
    if (!name->is_string()) error("\"name\" must be text.");
    holiday.name = name->as_string()->get();

    std::vector<std::string_view> rules;
    // Collected in kRuleKeys order, not file order, so an entry with both "on" and "date" is
    // reported as "date, on".
    for (std::string_view key : kRuleKeys)
      if (table->contains(key)) rules.push_back(key);
    if (rules.empty()) error("needs one rule: \"date\", \"nth\", \"easter\" or \"on\".");
    if (rules.size() > 1) error(fmt::format("has more than one rule: {}.", fmt::join(rules, ", ")));

    const std::string_view rule_key = rules.front();
    // The rule is read before stray fields are looked for, so an unreadable "date" is reported
    // ahead of a "month" that doesn't belong with it.
    holiday.rule = read_rule(*table, rule_key);
    if (rule_key != "nth") {
      for (std::string_view key : {"weekday", "month"})
        if (table->contains(key)) error(fmt::format("{} only goes with an \"nth\" rule.", debug_quoted(key)));
    }

    const std::optional<int64_t> from = optional_integer(*table, "from");
    const std::optional<int64_t> until = optional_integer(*table, "until");
    // Compared before clamping, since two different years beyond 32 bits could clamp to the same
    // value and hide the wrong order. Equal years pass and give a holiday of a single year.
    if (from && until && *from > *until) error("\"from\" is after \"until\".");
    // Years beyond 32 bits reach past every date anyway.
    if (from) holiday.from = clamp_year(*from);
    if (until) holiday.until = clamp_year(*until);

    // An explicit setting wins in both directions: false keeps a fixed date on its Sunday under
    // "sunday-to-monday", and true moves an Easter-based holiday under "none".
    if (const toml::node* observed = table->get("observed")) {
      if (!observed->is_boolean()) error("\"observed\" must be true or false.");
      holiday.observed = observed->as_boolean()->get();
    } else {
      // Fixed-date rules follow the calendar's policy; Easter-based and
      // one-off holidays move only when they ask to.
      const bool fixed = rule_key == "date" || rule_key == "nth";
      holiday.observed = fixed && policy == ObservedPolicy::SundayToMonday;
    }
    return holiday;
  }

 private:
  [[noreturn]] void error(std::string_view message) const { fail(prefix_ + std::string(message)); }

  int64_t integer(const toml::node& node, std::string_view key) const {
    // TOML keeps integers and floats apart, so 2026.0 is refused here along with text.
    if (!node.is_integer()) error(fmt::format("{} must be a whole number.", debug_quoted(key)));
    return node.as_integer()->get();
  }
  // A missing key gives an empty result, while a key with the wrong type is still an error.
  std::optional<int64_t> optional_integer(const toml::table& table, std::string_view key) const {
    const toml::node* node = table.get(key);
    if (!node) return std::nullopt;
    return integer(*node, key);
  }

  HolidayRule read_rule(const toml::table& table, std::string_view key) const {
    // The key must be one already found in the table, as read() ensures; get() returns null for a
    // missing one.
    const toml::node& node = *table.get(key);
    if (key == "on") return read_on(node);
    if (key == "nth") return read_nth(table, node);
    if (key == "easter") return EasterOffset{integer(node, "easter")};
    return read_month_day(node);
  }

  OneOff read_on(const toml::node& node) const {
    std::string text;
    // Takes both the bare TOML date 2025-10-11 and the quoted text "2025-10-11", and sends both
    // through the same reader. Any other value, a date with a time included, leaves `text` empty
    // and so ends in the same message.
    if (const auto* date = node.as_date()) {
      const toml::date d = date->get();
      text = fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
    } else if (const auto* string = node.as_string()) {
      text = string->get();
    }
    const std::optional<Date> date = read_iso_date(text);
    if (!date) error("\"on\" must be a date like 2026-11-02.");
    return OneOff{*date};
  }

  NthWeekday read_nth(const toml::table& table, const toml::node& node) const {
    NthWeekday rule;
    const int64_t nth = integer(node, "nth");
    // Tested on the 64-bit value, before the cast below could fold a large number into the allowed
    // range. Zero is refused.
    if (nth != -1 && (nth < 1 || nth > 5)) error("\"nth\" must be 1 to 5, or -1 for the last.");
    rule.nth = static_cast<int32_t>(nth);
    const toml::node* weekday = table.get("weekday");
    if (!weekday || !weekday->is_string()) error("an \"nth\" rule needs a \"weekday\", like \"mon\".");
    const std::string& day_name = weekday->as_string()->get();
    const std::optional<uint32_t> day = values::weekday_from_name(day_name);
    if (!day) error(fmt::format("\"weekday\" must be \"mon\" to \"sun\", not {}.", debug_quoted(day_name)));
    rule.weekday = *day;
    const toml::node* month = table.get("month");
    if (!month) error("an \"nth\" rule needs a \"month\", 1 to 12.");
    const int64_t month_number = integer(*month, "month");
    // The range test comes before the cast to unsigned, which would turn a negative month into a
    // large positive one.
    if (month_number < 1 || month_number > 12) error("\"month\" must be 1 to 12.");
    rule.month = static_cast<uint32_t>(month_number);
    return rule;
  }

  MonthDay read_month_day(const toml::node& node) const {
    const auto* string = node.as_string();
    if (!string) error("\"date\" must be text like \"12-25\".");
    const std::string_view text = string->get();
    const size_t dash = text.find('-');
    std::optional<uint32_t> month;
    std::optional<uint32_t> day;
    // Without a dash both numbers stay empty and the check below refuses the text.
    if (dash != std::string_view::npos) {
      month = read_unsigned(text.substr(0, dash));
      day = read_unsigned(text.substr(dash + 1));
    }
    // Digits are single bytes, so a text of readable numbers has as many
    // characters as bytes.
    if (!month || !day || text.size() != kMonthDayLength || !Date::from_ymd(kLeapYear, *month, *day))
      error(fmt::format("\"date\" must be a month and day like \"12-25\", not {}.", debug_quoted(text)));
    return MonthDay{*month, *day};
  }

  const toml::node& element_;
  std::string prefix_;
};

std::string syntax_message(const toml::parse_error& error) {
  std::string message = fmt::format("{} (line {}, column {})", error.description(), error.source().begin.line,
                                    error.source().begin.column);
  while (!message.empty() && message.back() == '.') message.pop_back();
  return message + ".";
}

}  // namespace

// Reads the settings before the entries, because each entry without its own "observed" takes its
// default from the policy. It stops at the first problem, so a Calendar is returned only when the
// whole text has passed.
Calendar Calendar::parse(std::string_view text, std::string_view label) {
  toml::table document;
  try {
    document = toml::parse(text, label);
  } catch (const toml::parse_error& error) {
    fail(fmt::format("{}: {}", label, syntax_message(error)));
  }

  for (std::string_view key : sorted_keys(document))
    if (!is_one_of(key, kSettingKeys)) fail(fmt::format("{}: unknown setting {}.", label, debug_quoted(key)));

  // The name used when the file gives none.
  std::string name = "custom";
  if (const toml::node* node = document.get("name")) {
    if (!node->is_string()) fail(fmt::format("{}: \"name\" must be text.", label));
    name = node->as_string()->get();
  }

  ObservedPolicy policy = ObservedPolicy::None;
  if (const toml::node* node = document.get("observed")) {
    const auto* setting = node->as_string();
    if (setting && setting->get() == "sunday-to-monday") {
      policy = ObservedPolicy::SundayToMonday;
    } else if (!setting || setting->get() != "none") {
      fail(fmt::format("{}: \"observed\" must be \"none\" or \"sunday-to-monday\".", label));
    }
  }

  std::vector<Holiday> holidays;
  // A file without entries is valid and gives a calendar with no holidays.
  if (const toml::node* node = document.get("holiday")) {
    const toml::array* entries = node->as_array();
    // A single [holiday] table is not an array and is refused here. An array of other values gets
    // past this and fails in the reader, which requires each element to be a table.
    if (!entries) fail(fmt::format("{}: \"holiday\" must be [[holiday]] entries.", label));
    holidays.reserve(entries->size());
    for (size_t i = 0; i < entries->size(); ++i)
      holidays.push_back(HolidayReader((*entries)[i], i + 1, label).read(policy));
  }
  return Calendar(std::move(name), std::move(holidays), policy);
}

// The temporary string lives until the call returns, so the view of it stays valid throughout the
// load.
Calendar Calendar::load(const std::filesystem::path& path) { return load(path, path.string()); }

Calendar Calendar::load(const std::filesystem::path& path, std::string_view shown) {
  // Does not return, since fail throws; the code after each use relies on that.
  const auto cannot_read = [&](std::string_view reason) { fail(fmt::format("Cannot read {}: {}.", shown, reason)); };
  // Only a regular file is opened (a pipe would make the read wait), and
  // the read is noted with the file it opened, which a holder of the
  // calendar keeps it under.
  std::error_code error;
  const beneath::Fd file = beneath::open_regular(path, error);
  if (error) cannot_read(error.message());
  // By its size first: a file larger than a calendar may be is refused
  // unread, and one that grows past it while read by the byte past it.
  const auto too_large = [&](uint64_t size) {
    cannot_read(fmt::format("the file is {} bytes; a holiday calendar may have at most {} bytes", with_commas(size),
                            with_commas(kMaxCalendarBytes)));
  };
  // An exact 1,048,576 bytes passes. The size can still change after this point, so it is checked
  // again once the text is in memory.
  if (const uint64_t size = beneath::size_of(file.get()); size > kMaxCalendarBytes) too_large(size);
  // Asking for one byte more than the limit is what makes growth visible: stopping at the limit
  // itself would hand a cut-off file to the parser as if it were complete.
  const std::string text = beneath::read_to_end(file.get(), error, kMaxCalendarBytes + 1, values::poll_work);
  if (error) cannot_read(error.message());
  if (text.size() > kMaxCalendarBytes) too_large(text.size());
  // Checked before parsing, so a wrongly encoded file is reported as such and not as a syntax
  // error at some line.
  if (!values::unicode::is_valid_utf8(text)) cannot_read("the file is not valid UTF-8 text");
  return parse(text, shown);
}

}  // namespace zelk::holidays
