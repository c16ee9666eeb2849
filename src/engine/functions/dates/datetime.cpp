// The date and time built-ins: dates, times and date-times built from whole
// numbers (time, date, datetime), weekday names (dayname, dayname_ph), the
// holiday questions put to the calendar in force (is_public_holiday,
// holiday_name), spans between two moments (hours_between, days_between) and
// the bounds of a date's month, quarter and year (somonth ... eoyear).
#include <algorithm>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/holidays/calendar.h"

namespace zelk::eval {

namespace {

using syntax::Call;
using values::Date;
using values::DateTime;
using values::ErrorCategory;
using values::Kind;
using values::Time;

// hours_from_seconds divides this by 100 to get 36 seconds per hundredth of an hour. The division
// is exact, which its integer rounding relies on.
constexpr int64_t kSecondsPerHour = 3600;
// Takes the place of the weekday name in day_name when the holiday flag is set and the date is a
// public holiday.
constexpr std::string_view kHolidayMarker = "PH";

// The type is built on the first call and shared afterwards, so callers get a reference that stays
// valid.
const Type& text_type() {
  static const Type type = Type::flat("text");
  return type;
}

// Types are matched by their rendered name, which must equal `name` exactly. A type that renders
// in any other way does not match, even if one of its parts would.
bool displays(const Type& type, std::string_view name) { return type.to_string() == name; }
bool is_date_like(const Type& type) { return displays(type, "date") || displays(type, "datetime"); }

// The date of a Date or the date part of a DateTime; none for anything else.
std::optional<Date> date_part(const Value& value) {
  if (value.is(Kind::Date)) return value.as_date();
  if (value.is(Kind::DateTime)) return value.as_datetime().date;
  return std::nullopt;
}

// "{name}() requires a date or datetime." at check time and run time alike.
std::string requires_date(std::string_view name) { return fmt::format("{}() requires a date or datetime.", name); }

// Builds the check-time rule for built-ins whose result type does not depend on the argument. The
// name and the result type are moved into the closure because it outlives this call. It reads
// args[0], so the built-in must take at least one argument.
ResultTypeFn date_argument(std::string name, Type result) {
  return [name = std::move(name), result = std::move(result)](const std::vector<Type>& args, const Call& call) {
    if (!is_date_like(args[0])) throw fail(call, requires_date(name));
    return result;
  };
}

// The run-time twin of date_argument. It throws the same message when the value turns out to be
// neither a date nor a date-time.
Date date_argument_value(const Value& value, std::string_view name) {
  const std::optional<Date> date = date_part(value);
  if (!date) throw ExpressionError(requires_date(name));
  return *date;
}

// --- Building dates and times ---------------------------------------------------

ResultTypeFn ints_to(std::string name) {
  // Built before `name` is moved into the closure below; the other way round the type would be
  // made from a moved-from string.
  Type result = Type::flat(name);
  return [name = std::move(name), result = std::move(result)](const std::vector<Type>& args, const Call& call) {
    for (const Type& t : args)
      if (!displays(t, "int")) throw fail(call, fmt::format("{}() arguments must be whole numbers.", name));
    return result;
  };
}

// Hour, minute and second (0 when absent) at `first` onwards.
struct ClockParts {
  // Kept as 64-bit signed numbers, as the arguments arrive, so that invalid_time can print an
  // out-of-range or negative part unchanged.
  int64_t hour;
  int64_t minute;
  int64_t second;
};

// `first` is 0 for time() and 3 for datetime(), where the date takes the first three places. The
// hour and minute must be present. The second is read only when the list reaches that far: five
// datetime() arguments give second 0, six give args[5].
ClockParts clock_parts(const std::vector<Value>& args, size_t first) {
  return {args[first].as_int(), args[first + 1].as_int(), args.size() > first + 2 ? args[first + 2].as_int() : 0};
}

// None unless every part is in range; a negative part is out of range.
std::optional<Time> make_time(const ClockParts& p) {
  const auto below = [](int64_t v, int64_t limit) { return v >= 0 && v < limit; };
  // The range check comes before the casts to unsigned, since -1 would otherwise become a huge
  // number. The limits are exclusive, so 23:59:59 passes, while 24:00:00 and a second of 60 do
  // not.
  if (!below(p.hour, 24) || !below(p.minute, 60) || !below(p.second, 60)) return std::nullopt;
  return Time::from_hms(static_cast<uint32_t>(p.hour), static_cast<uint32_t>(p.minute),
                        static_cast<uint32_t>(p.second));
}

// The parts are printed without padding, and an absent second shows as 0: time(25, 0) gives
// "Invalid time: 25:0:0."
std::string invalid_time(const ClockParts& p) {
  return fmt::format("Invalid time: {}:{}:{}.", p.hour, p.minute, p.second);
}

Value time_impl(std::vector<Value>& args) {
  // Runs before clock_parts, which calls as_int on the arguments without testing them.
  for (const Value& v : args)
    if (!v.is_int()) throw ExpressionError("time() arguments must be whole numbers.");
  const ClockParts parts = clock_parts(args, 0);
  const std::optional<Time> time = make_time(parts);
  if (!time) throw ExpressionError(invalid_time(parts));
  return Value::time(*time);
}

// The date of the first three arguments (whole numbers, as checked).
Date make_date(const std::vector<Value>& args) {
  const int64_t year = args[0].as_int();
  const int64_t month = args[1].as_int();
  const int64_t day = args[2].as_int();
  // Tests that a number survives the narrowing casts below. Without it a month of 4294967297 would
  // wrap to 1 and be taken for January.
  const auto fits = [](int64_t v, auto limits) { return v >= limits.min() && v <= limits.max(); };
  std::optional<Date> date;
  if (fits(year, std::numeric_limits<int32_t>{}) && fits(month, std::numeric_limits<uint32_t>{}) &&
      fits(day, std::numeric_limits<uint32_t>{}))
    date = Date::from_ymd(static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day));
  // One error covers both a number too large for the casts and a day the calendar lacks. The
  // message uses the 64-bit values, so it shows what the caller passed.
  if (!date) {
    throw ExpressionError::with_category(fmt::format("There is no date {}-{:02}-{:02}.", year, month, day),
                                         ErrorCategory::Value);
  }
  return *date;
}

Value date_impl(std::vector<Value>& args) { return Value::date(make_date(args)); }

Value datetime_impl(std::vector<Value>& args) {
  // The date is checked first: its error wins over a bad time.
  const Date date = make_date(args);
  const ClockParts parts = clock_parts(args, 3);
  const std::optional<Time> time = make_time(parts);
  if (!time) throw ExpressionError::with_category(invalid_time(parts), ErrorCategory::Value);
  return Value::datetime(DateTime{date, *time});
}

// --- Weekday names and holidays -------------------------------------------------

std::string_view day_name(Date date, bool abbreviated, bool holiday_flag) {
  // The holiday test comes first, so the marker replaces the full name as well as the abbreviated
  // one.
  if (holiday_flag && ops::is_public_holiday(date)) return kHolidayMarker;
  const uint32_t weekday = date.weekday_from_monday();
  return abbreviated ? values::weekday_abbreviation(weekday) : values::weekday_name(weekday);
}

// The deprecated % styles and the names that replace them.
constexpr std::pair<std::string_view, std::string_view> kDaynameStyles[] = {
    {"full", "full"}, {"abbreviated", "abbreviated"}, {"%A", "full"}, {"%a", "abbreviated"}};

// Gives null when the argument is not written as a literal. The pointer refers into the call's own
// node, so it must not outlive the call.
const values::Value* literal_of(const Call& call, size_t index) {
  const auto* literal = call.args[index]->get<syntax::Node::Literal>();
  return literal ? &literal->value : nullptr;
}

// Checks the style and the flag while the call is still syntax, and warns about % styles here
// rather than in dayname_impl, which runs on values. An argument that is not a literal is refused
// even if it would evaluate to a valid style.
Type dayname_result(const std::vector<Type>& args, const Call& call) {
  if (!is_date_like(args[0])) throw fail(call, requires_date("dayname"));
  if (args.size() >= 2) {
    // The style decides the result's shape, so it must be written in the call.
    const Value* style = literal_of(call, 1);
    const auto known = std::find_if(std::begin(kDaynameStyles), std::end(kDaynameStyles), [&](const auto& entry) {
      // A null style matches no entry, so a non-literal argument ends in the same error as an
      // unknown style.
      return style && style->is_text() && style->as_text() == entry.first;
    });
    if (known == std::end(kDaynameStyles)) throw fail(call, "dayname() style must be \"full\" or \"abbreviated\".");
    if (known->first.starts_with('%')) {
      values::warn(fmt::format("dayname()'s {} pattern is deprecated and will be removed; write {}.",
                               values::debug_quoted(known->first), values::debug_quoted(known->second)));
    }
  }
  if (args.size() == 3) {
    const Value* flag = literal_of(call, 2);
    if (!flag || !flag->is(Kind::Bool)) throw fail(call, "dayname()'s holiday flag must be a literal true or false.");
  }
  return text_type();
}

Value dayname_impl(std::vector<Value>& args) {
  const Date date = date_argument_value(args[0], "dayname");
  // Only the two abbreviated spellings are tested. "full", "%A" and an absent style all fall
  // through to the full name, so a new style in kDaynameStyles needs a matching case here.
  const bool abbreviated =
      args.size() >= 2 && args[1].is_text() && (args[1].as_text() == "abbreviated" || args[1].as_text() == "%a");
  const bool holiday_flag = args.size() == 3 && args[2].is(Kind::Bool) && args[2].as_bool();
  return Value::text(day_name(date, abbreviated, holiday_flag));
}

Type dayname_ph_result(const std::vector<Type>& args, const Call& call) {
  if (!is_date_like(args[0])) throw fail(call, requires_date("dayname_ph"));
  values::warn("dayname_ph() is deprecated and will be removed; write dayname(d, \"abbreviated\", true).");
  return text_type();
}

// The same as dayname with the abbreviated style and the holiday flag set, which is the
// replacement its warning names.
Value dayname_ph_impl(std::vector<Value>& args) {
  return Value::text(day_name(date_argument_value(args[0], "dayname_ph"), true, true));
}

Value public_holiday_impl(std::vector<Value>& args) {
  return Value::boolean(ops::is_public_holiday(date_argument_value(args[0], "is_public_holiday")));
}

Value holiday_name_impl(std::vector<Value>& args) {
  const Date date = date_argument_value(args[0], "holiday_name");
  // No name means the calendar has no holiday on that date, which becomes a blank rather than an
  // error. The result type registered for holiday_name is therefore text or blank.
  std::optional<std::string> name = holidays::active()->holiday_name(date);
  return name ? Value::text(std::move(*name)) : Value::blank();
}

// --- Spans ----------------------------------------------------------------------

// Whole seconds rounded to hundredths of an hour, halves to even, in integer
// arithmetic so that 1.505 hours is exactly a half.
Value hours_from_seconds(int64_t seconds) {
  constexpr int64_t kSecondsPerHundredth = kSecondsPerHour / 100;
  const bool negative = seconds < 0;
  // Negating in unsigned arithmetic stays defined even for the lowest 64-bit number. Rounding the
  // magnitude and restoring the sign at the end makes spans forward and back round alike.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  uint64_t hundredths = magnitude / kSecondsPerHundredth;
  const uint64_t rest = magnitude % kSecondsPerHundredth;
  // 5418 seconds is 150 hundredths with 18 left, exactly half of 36; 150 is even, so the result is
  // 1.50. 5454 seconds is 151 with 18 left; 151 is odd, so it goes up to 1.52.
  if (rest * 2 > kSecondsPerHundredth || (rest * 2 == kSecondsPerHundredth && hundredths % 2 == 1)) ++hundredths;
  const auto mantissa = static_cast<int64_t>(hundredths);
  return Value::decimal(*values::Decimal::from_mantissa_scale(negative ? -mantissa : mantissa, 2));
}

// Whole seconds from start to end, truncated toward zero. Date-times span far
// less than 2^63 seconds.
int64_t whole_seconds(const DateTime& start, const DateTime& end) {
  // The division comes before the cast, so what is narrowed is a count of seconds. As nanoseconds,
  // 64 bits would hold only about 292 years.
  return static_cast<int64_t>(end.nanos_since(start) / values::kNanosPerSecond);
}

constexpr std::string_view kHoursBetweenPair = "hours_between() requires two datetimes, or two times.";
constexpr std::string_view kDaysBetweenPair = "days_between() requires two dates/datetimes.";
constexpr std::string_view kTimesWrap =
    "hours_between() can't tell whether this pair of times means a forward span or one that wraps past midnight "
    "\u2014 the end is earlier in the day than the start, and a bare time doesn't say which day it's on. Combine "
    "each with a date first, e.g. 'today() + time' or 'some_date + 01:00', then subtract those instead.";

// Builds the check-time rule for two arguments of the same type, either both `first` or both
// `second`; a mixed pair is refused. The closure copies the message and type names as views, not
// their characters, so callers must pass text that lives as long as the program, such as literals.
ResultTypeFn same_pair(std::string_view message, std::string_view first, std::string_view second,
                       std::string_view result_name) {
  return [=, result = Type::flat(result_name)](const std::vector<Type>& args, const Call& call) {
    const auto both = [&](std::string_view name) { return displays(args[0], name) && displays(args[1], name); };
    if (!both(first) && !both(second)) throw fail(call, std::string(message));
    return result;
  };
}

Value hours_between_impl(std::vector<Value>& args) {
  const Value& start = args[0];
  const Value& end = args[1];
  // Date-times carry their day, so an earlier end is no ambiguity here and gives a negative number
  // of hours.
  if (start.is(Kind::DateTime) && end.is(Kind::DateTime))
    return hours_from_seconds(whole_seconds(start.as_datetime(), end.as_datetime()));
  if (start.is(Kind::Time) && end.is(Kind::Time)) {
    // Both sides are widened to signed 64 bits before subtracting, so an earlier end shows as a
    // negative number: 22:00 to 06:00 is 21600 - 79200 = -57600, which is refused. Equal times
    // give 0.
    const int64_t seconds =
        int64_t{end.as_time().seconds_since_midnight()} - int64_t{start.as_time().seconds_since_midnight()};
    if (seconds < 0) throw ExpressionError(std::string(kTimesWrap));
    return hours_from_seconds(seconds);
  }
  throw ExpressionError(std::string(kHoursBetweenPair));
}

Value days_between_impl(std::vector<Value>& args) {
  const Value& start = args[0];
  const Value& end = args[1];
  if (start.is(Kind::Date) && end.is(Kind::Date)) return Value::integer(end.as_date().days_since(start.as_date()));
  if (start.is(Kind::DateTime) && end.is(Kind::DateTime)) {
    const int64_t seconds = whole_seconds(start.as_datetime(), end.as_datetime());
    // Rounded toward negative infinity: twelve hours back is a day back.
    const int64_t days = seconds / values::kSecondsPerDay - (seconds % values::kSecondsPerDay < 0 ? 1 : 0);
    return Value::integer(days);
  }
  throw ExpressionError(std::string(kDaysBetweenPair));
}

// --- Period bounds --------------------------------------------------------------

using DateBound = Date (*)(Date);

// A date gives the bound date; a date-time the bound date at midnight, for the
// end bounds too.
FunctionSpec date_bound_spec(std::string name, DateBound bound) {
  ResultTypeFn result = [name](const std::vector<Type>& args, const Call& call) {
    if (!is_date_like(args[0])) throw fail(call, requires_date(name));
    // The argument's own type is the result type, matching the body, which gives a date for a date
    // and a date-time for a date-time.
    return args[0];
  };
  // Both closures hold their own copy of `name`, which leaves the parameter intact for new_eager
  // below.
  EagerFn body = [name, bound](std::vector<Value>& args) {
    if (args[0].is(Kind::Date)) return Value::date(bound(args[0].as_date()));
    if (args[0].is(Kind::DateTime)) return Value::datetime(DateTime{bound(args[0].as_datetime().date), Time{}});
    throw ExpressionError(requires_date(name));
  };
  return FunctionSpec::new_eager(name, 1, 1, std::move(result), std::move(body));
}

// One built-in as registered: its name, the argument counts it accepts, its check-time rule and
// its run-time body. The bodies index their arguments by position, so min_args must cover each
// index read unconditionally; datetime needs 5 because clock_parts reads args[3] and args[4].
struct DatetimeRow {
  const char* name;
  size_t min_args;
  size_t max_args;
  ResultTypeFn result;
  EagerFn body;
};

std::vector<DatetimeRow> datetime_rows() {
  const Type optional_text = Type::union_of({Type::flat("text"), Type::flat("blank")});
  const auto time_result = ints_to("time");
  return {
      {"time", 2, 3, time_result, time_impl},
      {"date", 3, 3, ints_to("date"), date_impl},
      {"datetime", 5, 6, ints_to("datetime"), datetime_impl},
      {"is_public_holiday", 1, 1, date_argument("is_public_holiday", Type::flat("boolean")), public_holiday_impl},
      {"holiday_name", 1, 1, date_argument("holiday_name", optional_text), holiday_name_impl},
      {"hours_between", 2, 2, same_pair(kHoursBetweenPair, "time", "datetime", "decimal"), hours_between_impl},
      {"days_between", 2, 2, same_pair(kDaysBetweenPair, "date", "datetime", "int"), days_between_impl},
      {"dayname", 1, 3, dayname_result, dayname_impl},
      {"dayname_ph", 1, 1, dayname_ph_result, dayname_ph_impl},
  };
}

// To add a period bound, add a pair here; date_bound_spec supplies the checks and the date-time
// handling, so the function only maps a date to a date.
constexpr std::pair<const char*, DateBound> kDateBounds[] = {
    {"somonth", ops::start_of_month},   {"eomonth", ops::end_of_month}, {"soquarter", ops::start_of_quarter},
    {"eoquarter", ops::end_of_quarter}, {"soyear", ops::start_of_year}, {"eoyear", ops::end_of_year},
};

}  // namespace

void register_datetime(FunctionTable& table) {
  // The loop keeps the returned vector alive, and the non-const reference lets each row's
  // functions be moved into the table instead of copied.
  for (DatetimeRow& row : datetime_rows()) {
    table.insert(row.name, share(FunctionSpec::new_eager(row.name, row.min_args, row.max_args, std::move(row.result),
                                                         std::move(row.body))));
  }
  for (const auto& [name, bound] : kDateBounds) table.insert(name, share(date_bound_spec(name, bound)));
}

}  // namespace zelk::eval
