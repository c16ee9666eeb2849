// strftime-style formatting (directive tables and one rendering loop) and the
// strict pattern parser of calendar values.
#include "engine/values/date_time_format.h"

#include <array>

#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

// Rounding down keeps %C and %y in step for negative years: year -1 gives century -1 and year 99,
// and -1 * 100 + 99 = -1.
constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a % b < 0) != (b < 0) ? 1 : 0); }
constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// What a directive reads from Parts; missing_part turns an unmet need into the problem to report.
enum class Needs : uint8_t { Nothing, Date, Time, Both };

// The parts of the value being formatted, worked out once per call.
struct Parts {
  // Empty when the caller has no such part. The accessors below and the functions in the tables
  // dereference these without a test, so missing_part has to be called first.
  std::optional<Date> date;
  std::optional<Time> time;
  // These defaults stand only while there is no date, and are not shown then, because each
  // directive that reads them needs a date.
  YearMonthDay ymd{1970, 1, 1};
  uint32_t weekday = 0;  // Monday 0
  uint32_t ordinal = 1;
  // Filled on first use and then shared by %G, %g and %V; mutable because the table functions
  // receive a const Parts.
  mutable std::optional<IsoWeek> iso;  // only a few directives need it

  IsoWeek iso_week() const {
    if (!iso) iso = date->iso_week_date();
    return *iso;
  }
  uint32_t hour() const { return time->hour(); }
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  uint32_t hour12() const { return hour() % 12 == 0 ? 12 : hour() % 12; }
};

// The modifiers are the pattern characters themselves, so render_directive can pass one straight
// on as the padding. Zero means that none was written and the row's own padding applies.
constexpr char kNoModifier = 0;
constexpr char kUnpadded = '-';
constexpr char kSpacePadded = '_';
constexpr char kZeroPadded = '0';

// Number directives: the letter, what the value must have, the padding and
// width used when no modifier is given, and the number shown.
struct NumberDirective {
  char letter;
  Needs needs;
  char pad;
  int width;
  bool year_sign;  // years outside 0..9999 carry a sign, as in debug text
  // The functions capture nothing, so they convert to plain pointers and the table can be built at
  // compile time.
  int64_t (*value)(const Parts&);
};

// This table is searched before the text and composite ones, so a letter added here hides the same
// letter there. For the week rows, Monday 2024-01-01 gives %U (0 + 7 - 1) / 7 = 0 and %W (0 + 7 -
// 0) / 7 = 1; Sunday 7 January gives %U (6 + 7 - 0) / 7 = 1.
constexpr std::array kNumberDirectives = {
    NumberDirective{'Y', Needs::Date, kZeroPadded, 4, true, [](const Parts& p) -> int64_t { return p.ymd.year; }},
    NumberDirective{'C', Needs::Date, kZeroPadded, 2, false,
                    [](const Parts& p) -> int64_t { return floor_div(p.ymd.year, 100); }},
    NumberDirective{'y', Needs::Date, kZeroPadded, 2, false,
                    [](const Parts& p) -> int64_t { return floor_mod(p.ymd.year, 100); }},
    NumberDirective{'m', Needs::Date, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.ymd.month; }},
    NumberDirective{'d', Needs::Date, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.ymd.day; }},
    NumberDirective{'e', Needs::Date, kSpacePadded, 2, false, [](const Parts& p) -> int64_t { return p.ymd.day; }},
    NumberDirective{'j', Needs::Date, kZeroPadded, 3, false, [](const Parts& p) -> int64_t { return p.ordinal; }},
    NumberDirective{'u', Needs::Date, kZeroPadded, 1, false, [](const Parts& p) -> int64_t { return p.weekday + 1; }},
    NumberDirective{'w', Needs::Date, kZeroPadded, 1, false,
                    [](const Parts& p) -> int64_t { return (p.weekday + 1) % 7; }},
    // Weeks of the year starting on Sunday (%U) or Monday (%W); days before
    // the first such weekday are in week 0.
    NumberDirective{'U', Needs::Date, kZeroPadded, 2, false,
                    [](const Parts& p) -> int64_t { return (p.ordinal - 1 + 7 - (p.weekday + 1) % 7) / 7; }},
    NumberDirective{'W', Needs::Date, kZeroPadded, 2, false,
                    [](const Parts& p) -> int64_t { return (p.ordinal - 1 + 7 - p.weekday) / 7; }},
    NumberDirective{'G', Needs::Date, kZeroPadded, 4, true, [](const Parts& p) -> int64_t { return p.iso_week().year; }},
    NumberDirective{'g', Needs::Date, kZeroPadded, 2, false,
                    [](const Parts& p) -> int64_t { return floor_mod(p.iso_week().year, 100); }},
    NumberDirective{'V', Needs::Date, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.iso_week().week; }},
    NumberDirective{'H', Needs::Time, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.hour(); }},
    NumberDirective{'k', Needs::Time, kSpacePadded, 2, false, [](const Parts& p) -> int64_t { return p.hour(); }},
    NumberDirective{'I', Needs::Time, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.hour12(); }},
    NumberDirective{'l', Needs::Time, kSpacePadded, 2, false, [](const Parts& p) -> int64_t { return p.hour12(); }},
    NumberDirective{'M', Needs::Time, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.time->minute(); }},
    NumberDirective{'S', Needs::Time, kZeroPadded, 2, false, [](const Parts& p) -> int64_t { return p.time->second(); }},
    // Seconds since 1970-01-01T00:00:00 read as UTC; a leap second counts
    // as the next minute's first.
    NumberDirective{'s', Needs::Both, kZeroPadded, 1, false,
                    [](const Parts& p) -> int64_t {
                      // The day part may be negative while the time part is not:
                      // 1969-12-31T23:59:59 gives -86400 + 86399 = -1. Fractions of a second are
                      // dropped.
                      return p.date->days_since_epoch() * kSecondsPerDay +
                             p.time->nanos_since_midnight() / kNanosPerSecond;
                    }},
};

struct TextDirective {
  char letter;
  Needs needs;
  // Returns a view of a literal or of a constant name table, so nothing has to be kept alive for
  // it.
  std::string_view (*text)(const Parts&);
};

constexpr std::array kTextDirectives = {
    TextDirective{'a', Needs::Date, [](const Parts& p) { return weekday_abbreviation(p.weekday); }},
    TextDirective{'A', Needs::Date, [](const Parts& p) { return weekday_name(p.weekday); }},
    TextDirective{'b', Needs::Date, [](const Parts& p) { return month_abbreviation(p.ymd.month); }},
    TextDirective{'h', Needs::Date, [](const Parts& p) { return month_abbreviation(p.ymd.month); }},
    TextDirective{'B', Needs::Date, [](const Parts& p) { return month_name(p.ymd.month); }},
    TextDirective{'p', Needs::Time, [](const Parts& p) { return std::string_view(p.hour() < 12 ? "AM" : "PM"); }},
    TextDirective{'P', Needs::Time, [](const Parts& p) { return std::string_view(p.hour() < 12 ? "am" : "pm"); }},
    TextDirective{'%', Needs::Nothing, [](const Parts&) { return std::string_view("%"); }},
    TextDirective{'t', Needs::Nothing, [](const Parts&) { return std::string_view("\t"); }},
    TextDirective{'n', Needs::Nothing, [](const Parts&) { return std::string_view("\n"); }},
};

// Directives that stand for a pattern of other directives.
struct CompositeDirective {
  char letter;
  std::string_view pattern;
};

// These patterns hold only number and text directives, so expanding one goes a single level deep.
// A pattern that named its own letter would recurse without end. The parts a composite needs are
// checked by the directives inside it.
constexpr std::array kCompositeDirectives = {
    CompositeDirective{'D', "%m/%d/%y"},         CompositeDirective{'x', "%m/%d/%y"},
    CompositeDirective{'F', "%Y-%m-%d"},         CompositeDirective{'v', "%e-%b-%Y"},
    CompositeDirective{'R', "%H:%M"},            CompositeDirective{'T', "%H:%M:%S"},
    CompositeDirective{'X', "%H:%M:%S"},         CompositeDirective{'r', "%I:%M:%S %p"},
    CompositeDirective{'c', "%a %b %e %H:%M:%S %Y"},
};

// Zone directives: the values have no zone to show.
constexpr std::string_view kZoneLetters = "zZ+";

template <typename Row, size_t N>
const Row* find_row(const std::array<Row, N>& rows, char letter) {
  // A null result sends render_directive on to the next table.
  for (const Row& row : rows)
    if (row.letter == letter) return &row;
  return nullptr;
}

CalendarFormatProblem missing_part(Needs needs, const Parts& parts) {
  const bool date = needs == Needs::Date || needs == Needs::Both;
  const bool time = needs == Needs::Time || needs == Needs::Both;
  // The date is tested first, so %s with neither part reports NeedsDate.
  if (date && !parts.date) return CalendarFormatProblem::NeedsDate;
  if (time && !parts.time) return CalendarFormatProblem::NeedsTime;
  return CalendarFormatProblem::None;
}

// Width is a minimum and longer numbers are not cut. The digits are gathered lowest first and
// written out in reverse at the end.
void append_number(std::string& out, int64_t value, char pad, int width, bool year_sign) {
  char digits[24];
  int count = 0;
  // The sign is turned in unsigned arithmetic, where even the lowest 64-bit value has a magnitude.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const bool negative = value < 0;
  // Only zero padding gives the signed form, and the sign does not count towards the width: %Y
  // shows -44 as "-0044" and 10000 as "+10000", while %-Y shows 10000 without a plus.
  if (year_sign && pad == kZeroPadded) {
    // Years as in debug text: four digits, with a sign outside 0..9999.
    if (negative || value > 9999) out += negative ? '-' : '+';
    for (int i = count; i < width; ++i) out += '0';
  } else {
    // Here a minus takes up one place of the width. The result may be negative for long numbers,
    // and the loops then add nothing.
    const int fill = pad == kUnpadded ? 0 : width - count - (negative ? 1 : 0);
    if (pad == kSpacePadded)
      for (int i = 0; i < fill; ++i) out += ' ';
    // Spaces go before the minus and zeros after it: year -5 with %_Y gives two spaces and "-5".
    if (negative) out += '-';
    if (pad == kZeroPadded)
      for (int i = 0; i < fill; ++i) out += '0';
  }
  while (count > 0) out += digits[--count];
}

// The first `places` digits of the nine-digit fraction of a second.
void append_fraction(std::string& out, uint32_t nanos, int places) {
  uint32_t value = nanos;
  // Digits are cut off, not rounded, so 999,999,999 to three places is 999 and cannot carry into
  // the seconds. 5,000,000 becomes 5 and is padded to "005".
  for (int i = places; i < 9; ++i) value /= 10;
  append_number(out, value, kZeroPadded, places, false);
}

// The length of the directive starting at `start` (the "%"): its modifier,
// fraction or zone prefix, and its letter (a whole UTF-8 character).
size_t directive_length(std::string_view pattern, size_t start) {
  // Only measures, and accepts more shapes than render_directive knows, so that an unknown
  // directive is reported whole. "%-d" has length 3, "%.3f" and "%::z" have 4.
  size_t i = start + 1;
  if (i < pattern.size() && (pattern[i] == kUnpadded || pattern[i] == kSpacePadded || pattern[i] == kZeroPadded)) ++i;
  if (i < pattern.size() && pattern[i] == '.') ++i;
  if (i < pattern.size() && (pattern[i] == '3' || pattern[i] == '6' || pattern[i] == '9')) ++i;
  if (i < pattern.size() && pattern[i] == '#') ++i;
  for (int colons = 0; colons < 3 && i < pattern.size() && pattern[i] == ':'; ++colons) ++i;
  // The pattern ended before a letter, so what is left is the directive. A lone "%" or "%-" then
  // fails as unknown.
  if (i >= pattern.size()) return pattern.size() - start;
  // Steps over the first byte of the letter; the loop after it takes the continuation bytes, so
  // the reported piece does not end inside a character.
  ++i;
  while (i < pattern.size() && (static_cast<unsigned char>(pattern[i]) & 0xC0) == 0x80) ++i;
  return i - start;
}

// Declared ahead because composite directives make render and render_directive call each other.
CalendarFormatOutcome render(std::string& out, std::string_view pattern, const Parts& parts);

// One directive (without its "%"), e.g. "d", "-d", ".3f", "::z".
CalendarFormatOutcome render_directive(std::string& out, std::string_view directive, std::string_view body,
                                       const Parts& parts) {
  // A failure names the whole directive, with its "%" and modifier, and not just the body.
  auto fail = [&](CalendarFormatProblem problem) { return CalendarFormatOutcome{problem, directive}; };
  auto check = [&](Needs needs) { return missing_part(needs, parts); };
  char modifier = kNoModifier;
  // The modifier is taken only when something follows it; a body of just "-" stays as it is and
  // ends up unknown.
  if (!body.empty() && (body[0] == kUnpadded || body[0] == kSpacePadded || body[0] == kZeroPadded) && body.size() > 1) {
    modifier = body[0];
    body.remove_prefix(1);
  }
  if (body.size() == 1) {
    const char letter = body[0];
    if (const auto* row = find_row(kNumberDirectives, letter)) {
      if (auto problem = check(row->needs); problem != CalendarFormatProblem::None) return fail(problem);
      // A modifier replaces the padding but keeps the row's width: day 5 is "05" with %d, "5" with
      // %-d and " 5" with %_d.
      append_number(out, row->value(parts), modifier == kNoModifier ? row->pad : modifier, row->width, row->year_sign);
      return {};
    }
    if (const auto* row = find_row(kTextDirectives, letter)) {
      if (auto problem = check(row->needs); problem != CalendarFormatProblem::None) return fail(problem);
      out += row->text(parts);
      return {};
    }
    if (const auto* row = find_row(kCompositeDirectives, letter)) {
      auto outcome = render(out, row->pattern, parts);
      // The failure is reported again under the outer name, so the caller sees "%D", which stands
      // in its pattern, and not the "%m" from inside the table.
      return outcome.ok() ? outcome : fail(outcome.problem);
    }
    if (letter == 'f') {
      if (auto problem = check(Needs::Time); problem != CalendarFormatProblem::None) return fail(problem);
      append_fraction(out, parts.time->subsecond_nanos(), 9);
      return {};
    }
    // Known zone letters get a problem of their own, apart from letters that mean nothing here.
    if (kZoneLetters.find(letter) != std::string_view::npos) return fail(CalendarFormatProblem::NeedsTimeZone);
    return fail(CalendarFormatProblem::UnknownDirective);
  }
  if (body == ".f" || body == ".3f" || body == ".6f" || body == ".9f" || body == "3f" || body == "6f" || body == "9f") {
    if (auto problem = check(Needs::Time); problem != CalendarFormatProblem::None) return fail(problem);
    const uint32_t nanos = parts.time->subsecond_nanos();
    if (body == ".f") {
      // A whole second adds nothing, not even the point, so "%S%.f" gives "05" or "05.250".
      if (nanos == 0) return {};
      out += '.';
      append_fraction(out, nanos, nanos % 1'000'000 == 0 ? 3 : nanos % 1'000 == 0 ? 6 : 9);
      return {};
    }
    if (body[0] == '.') out += '.';
    // The character before the "f" is the number of places: '3' in both ".3f" and "3f". The forms
    // without a point write the digits alone.
    append_fraction(out, nanos, body[body.size() - 2] - '0');
    return {};
  }
  if (body == ":z" || body == "::z" || body == ":::z" || body == "#z") return fail(CalendarFormatProblem::NeedsTimeZone);
  return fail(CalendarFormatProblem::UnknownDirective);
}

CalendarFormatOutcome render(std::string& out, std::string_view pattern, const Parts& parts) {
  size_t i = 0;
  // A pattern of megabytes holds millions of directives: the walk polls.
  for (size_t directives = 0; i < pattern.size(); ++directives) {
    poll_element(directives);
    // Text up to the next "%" is copied in one piece, so each turn of the loop handles one
    // directive at most.
    const size_t percent = pattern.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    out.append(pattern.substr(i, percent - i));
    const size_t length = directive_length(pattern, percent);
    const std::string_view directive = pattern.substr(percent, length);
    auto outcome = render_directive(out, directive, directive.substr(1), parts);
    // Stops at the first failure. What was appended before it stays in out, so a caller that goes
    // on using the string has to cut it back.
    if (!outcome.ok()) return outcome;
    // The length is at least 1, as it counts the "%", so the walk moves on each time and ends.
    i = percent + length;
  }
  return {};
}

}  // namespace

CalendarFormatOutcome format_calendar_to(std::string& out, std::string_view pattern, std::optional<Date> date,
                                         std::optional<Time> time) {
  Parts parts;
  parts.date = date;
  parts.time = time;
  if (date) {
    parts.ymd = date->ymd();
    parts.weekday = date->weekday_from_monday();
    // The same sum as Date::ordinal(), but with the year already worked out, which saves a second
    // conversion.
    parts.ordinal = static_cast<uint32_t>(date->days_since_epoch() - days_from_civil(parts.ymd.year, 1, 1) + 1);
  }
  return render(out, pattern, parts);
}

std::optional<std::string> format_calendar(std::string_view pattern, std::optional<Date> date,
                                           std::optional<Time> time) {
  std::string out;
  // Drops both the partial text and the reason for the failure; format_calendar_to gives the
  // caller both.
  if (!format_calendar_to(out, pattern, date, time).ok()) return std::nullopt;
  return out;
}

// ---- Parsing ----

namespace {

// Raw numbers as read, where an empty optional means the pattern had no such field. Ranges are
// left to date_of and time_of.
struct Fields {
  std::optional<int64_t> year, month, day, hour, minute, second;
  uint32_t nanos = 0;
};

constexpr size_t kMinYearDigits = 4;
constexpr size_t kMaxYearDigits = 9;  // beyond the range, within 32 bits
// Fields take as many digits as they can: "%H%M" reads "0930" as 09 and 30, but "930" as 93 and 0,
// and hour 93 is refused later.
constexpr size_t kMaxFieldDigits = 2;
constexpr size_t kMaxFractionDigits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min_digits..max_digits ASCII digits at `at`.
std::optional<int64_t> read_number(std::string_view text, size_t& at, size_t min_digits, size_t max_digits) {
  // The caller's position moves only on success, and a number stops at the first character that is
  // not a digit or at max_digits.
  size_t i = at;
  int64_t value = 0;
  while (i < text.size() && i - at < max_digits && is_digit(text[i])) value = value * 10 + (text[i++] - '0');
  if (i - at < min_digits) return std::nullopt;
  at = i;
  return value;
}

// Walks text and pattern side by side. Characters outside directives must match byte for byte,
// spaces and letter case included, and a field named twice keeps the later value.
bool parse_fields(std::string_view text, std::string_view pattern, Fields& fields) {
  size_t at = 0;
  size_t p = 0;
  while (p < pattern.size()) {
    if (pattern[p] != '%') {
      if (at >= text.size() || text[at] != pattern[p]) return false;
      ++at;
      ++p;
      continue;
    }
    // Tested before the switch on letters, which has no case for '.'. The fraction is optional:
    // without a point in the text nothing is read and nanos stays as it was.
    if (pattern.substr(p, 3) == "%.f") {
      p += 3;
      if (at < text.size() && text[at] == '.') {
        const size_t start = ++at;
        auto digits = read_number(text, at, 1, kMaxFractionDigits);
        // Once there is a point, at least one digit must follow.
        if (!digits) return false;
        int64_t nanos = *digits;
        // Scales the digits read to nanoseconds: "25" is two digits, so seven tens are multiplied
        // in and give 250,000,000.
        for (size_t n = at - start; n < kMaxFractionDigits; ++n) nanos *= 10;
        fields.nanos = static_cast<uint32_t>(nanos);
      }
      continue;
    }
    // A "%" that ends the pattern names no field, so nothing can match.
    if (p + 1 >= pattern.size()) return false;
    const char letter = pattern[p + 1];
    p += 2;
    std::optional<int64_t>* target = nullptr;
    switch (letter) {
      case 'Y': {
        bool negative = false;
        // The sign is optional for any year, so both "2024" and the "+10000" that the formatter
        // writes are read.
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        // Up to nine digits are taken, so the year has to be followed by something that is not a
        // digit: "20240229" is read whole as one year.
        auto year = read_number(text, at, kMinYearDigits, kMaxYearDigits);
        if (!year) return false;
        fields.year = negative ? -*year : *year;
        continue;
      }
      case 'm': target = &fields.month; break;
      case 'd': target = &fields.day; break;
      case 'H': target = &fields.hour; break;
      case 'M': target = &fields.minute; break;
      case 'S': target = &fields.second; break;
      case '%':
        if (at >= text.size() || text[at] != '%') return false;
        ++at;
        continue;
      // Directives that only the formatter knows, such as %B, %j or %p, make the parse fail.
      default:
        return false;
    }
    *target = read_number(text, at, 1, kMaxFieldDigits);
    // One digit is enough, so "2024-2-9" matches "%Y-%m-%d".
    if (!*target) return false;
  }
  // Text left over after the pattern is used up is a failure.
  return at == text.size();
}

std::optional<Date> date_of(const Fields& f) {
  if (!f.year || !f.month || !f.day) return std::nullopt;
  // The digit limits keep these casts exact; from_ymd refuses values such as month 13 or 30
  // February.
  return Date::from_ymd(static_cast<int32_t>(*f.year), static_cast<uint32_t>(*f.month), static_cast<uint32_t>(*f.day));
}

std::optional<Time> time_of(const Fields& f) {
  // Hour and minute must be given, while a missing second counts as 0.
  if (!f.hour || !f.minute) return std::nullopt;
  constexpr int64_t kLeapSecond = 60;
  const int64_t second = f.second.value_or(0);
  // Second 60 becomes 59 with a billion added: "23:59:60.5" is passed on as 59 and 1,500,000,000.
  // Seconds from 61 up are refused by from_hms_nano.
  if (second == kLeapSecond)
    return Time::from_hms_nano(static_cast<uint32_t>(*f.hour), static_cast<uint32_t>(*f.minute), 59,
                               f.nanos + static_cast<uint32_t>(kNanosPerSecond));
  return Time::from_hms_nano(static_cast<uint32_t>(*f.hour), static_cast<uint32_t>(*f.minute),
                             static_cast<uint32_t>(second), f.nanos);
}

}  // namespace

std::optional<Date> parse_date(std::string_view text, std::string_view pattern) {
  Fields fields;
  if (!parse_fields(text, pattern, fields)) return std::nullopt;
  // Time fields in the pattern still have to match the text, but their values are not used or
  // checked for range.
  return date_of(fields);
}

std::optional<Time> parse_time(std::string_view text, std::string_view pattern) {
  Fields fields;
  if (!parse_fields(text, pattern, fields)) return std::nullopt;
  return time_of(fields);
}

std::optional<DateTime> parse_datetime(std::string_view text, std::string_view pattern) {
  Fields fields;
  if (!parse_fields(text, pattern, fields)) return std::nullopt;
  auto date = date_of(fields);
  auto time = time_of(fields);
  // Both halves are needed; a pattern with only a date does not fall back to midnight.
  if (!date || !time) return std::nullopt;
  return DateTime{*date, *time};
}

}  // namespace zelk::values
