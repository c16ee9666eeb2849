// The calendar module's member table: days_in_month through the generic
// parameter-list member, month_grid with its own check, and ten members
// whose check is an exact list of argument types ("dated" members).
#include <fmt/format.h>

#include <array>
#include <functional>
#include <limits>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/error/error.h"
#include "engine/stdlib/calendar/calendar.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/stdlib/native_member.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::stdlib::calendar {

using values::ErrorCategory;
using values::ExpressionError;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

using Predicate = std::function<bool(const ArgTypes&)>;

// A member that takes exactly the types its predicate accepts and yields
// `result`; any other call is refused with "calendar::{} takes {}." (Type,
// at the call).
ModuleMember dated(std::string_view name, size_t min_args, size_t max_args, std::string_view signature,
                   Predicate accepts, Type result, eval::EagerFn body) {
  // The result type is fixed per member and never depends on the arguments: accepted calls yield
  // it, and an empty optional marks a refusal. Both captures are moved into the closure because it
  // outlives this call.
  auto check = [accepts = std::move(accepts), result = std::move(result)](const ArgTypes& args) {
    return accepts(args) ? std::optional<Type>(result) : std::nullopt;
  };
  return checked_member("calendar", name, SpecName::Bare, min_args, max_args, signature, std::move(check),
                        std::move(body));
}

// A parameter of a dated member: a plain type name compared exactly (a
// date is no datetime and no date?), or kNumber for int or decimal.
constexpr std::string_view kNumber = "int or decimal";

// kNumber is a label, not a type name, so it has to be caught here before Param::exact would treat
// it as one.
bool accepts(std::string_view param, const Type& type) {
  return param == kNumber ? math::is_number(type) : Param::exact(param).accepts(type);
}

// Each given argument against the parameter at its place; the argument
// count is the call check's business.
template <size_t N>
Predicate takes(std::array<std::string_view, N> params) {
  // The array is captured by value, since the predicate is kept in the member long after the
  // caller's temporary is gone.
  return [params](const ArgTypes& args) {
    // Only the arguments given are compared, so an omitted optional one passes: yearfrac with two
    // dates never looks at its third parameter, "int". The i >= N test must come first, as it
    // keeps params[i] in bounds.
    for (size_t i = 0; i < args.size(); ++i)
      if (i >= N || !accepts(params[i], args[i])) return false;
    return true;
  };
}

// The month step is 32-bit, so the range is tested before the cast; otherwise 2147483648 would
// wrap to -2147483648 and step backwards.
Value edate_body(std::vector<Value>& args) {
  const int64_t months = args[1].as_int();
  if (months < std::numeric_limits<int32_t>::min() || months > std::numeric_limits<int32_t>::max())
    throw ExpressionError::overflow();
  return Value::date(ops::add_months(args[0].as_date(), static_cast<int32_t>(months)));
}

Value workday_body(std::vector<Value>& args) { return Value::date(workday(args[0].as_date(), args[1].as_int())); }

Value networkdays_body(std::vector<Value>& args) {
  return Value::integer(networkdays(args[0].as_date(), args[1].as_date()));
}

// A missing basis means 0, the 30/360 US count. The check sees only that a basis is an int; a
// value outside 0 to 4 is refused by yearfrac when the call runs.
Value yearfrac_body(std::vector<Value>& args) {
  const int64_t basis = args.size() > 2 ? args[2].as_int() : 0;
  return Value::decimal(yearfrac(args[0].as_date(), args[1].as_date(), basis));
}

// The unit is checked for its type only, so an unknown one fails at run time in datedif. From
// 2022-05-20 to 2024-03-10 there are 21 whole months, hence "Y" gives 1 and "YM" gives 9.
Value datedif_body(std::vector<Value>& args) {
  return Value::integer(datedif(args[0].as_date(), args[1].as_date(), args[2].as_text()));
}

Value weeknum_body(std::vector<Value>& args) {
  // Weeks start on Sunday unless told otherwise. The choice matters: 7 January 2024 is a Sunday,
  // so it falls in week 2 by default but in week 1 with "monday".
  bool monday_start = false;
  if (args.size() > 1) {
    const std::string lower = values::unicode::to_lower(args[1].as_text());
    if (lower != "sunday" && lower != "monday")
      throw_error(ErrorCategory::Value,
                  fmt::format("calendar::weeknum's week start must be \"sunday\" or \"monday\", not {}.",
                              values::debug_quoted(lower)));
    monday_start = lower == "monday";
  }
  return Value::integer(weeknum(args[0].as_date(), monday_start));
}

Value period_start_body(std::vector<Value>& args) {
  return Value::date(period(args[0].as_date(), args[1].as_text(), Bound::Start));
}

Value period_end_body(std::vector<Value>& args) {
  return Value::date(period(args[0].as_date(), args[1].as_text(), Bound::End));
}

// The parameter admits int as well as decimal, so both are brought to a decimal before the kernel
// splits off the day fraction.
Value from_serial_body(std::vector<Value>& args) { return Value::datetime(from_serial(decimal_of(args[0]))); }

// An int to the nearest double, a decimal to its nearest double.
Value from_epoch_body(std::vector<Value>& args) {
  // The predicate admits nothing but int and decimal, which is why as_decimal may be called on
  // whatever is not an int.
  const double seconds =
      args[0].is_int() ? static_cast<double>(args[0].as_int()) : args[0].as_decimal().to_f64();
  return Value::datetime(from_epoch(seconds));
}

// The raw 64-bit values go straight through, because month_length tests their range before
// narrowing them and refuses a month such as 13.
Value days_in_month_body(std::vector<Value>& args) {
  return Value::integer(month_length(args[0].as_int(), args[1].as_int()));
}

}  // namespace

Members members() {
  // The string views point at literals, so they stay valid after the local table is gone.
  struct Row {
    std::string_view name;
    size_t min_args, max_args;
    std::string_view signature;
    Predicate accepts;
    std::string_view result;
    Value (*body)(std::vector<Value>&);
  };
  using Params1 = std::array<std::string_view, 1>;
  using Params2 = std::array<std::string_view, 2>;
  using Params3 = std::array<std::string_view, 3>;
  constexpr std::string_view kPeriodSignature = R"((d: date, unit: "week", "month", "quarter" or "year"))";
  // The types in takes must stand in the order the body reads its arguments, and their number must
  // equal max_args: with fewer, a call using the last optional argument would be refused.
  const Row rows[] = {
      {"edate", 2, 2, "(d: date, months: int)", takes(Params2{"date", "int"}), "date", edate_body},
      {"workday", 2, 2, "(d: date, days: int)", takes(Params2{"date", "int"}), "date", workday_body},
      {"networkdays", 2, 2, "(start: date, end: date)", takes(Params2{"date", "date"}), "int", networkdays_body},
      {"yearfrac", 2, 3, "(start: date, end: date[, basis: int 0 to 4])", takes(Params3{"date", "date", "int"}),
       "decimal", yearfrac_body},
      {"datedif", 3, 3, R"((start: date, end: date, unit: "Y", "M", "D", "YM", "YD" or "MD"))",
       takes(Params3{"date", "date", "text"}), "int", datedif_body},
      {"weeknum", 1, 2, R"((d: date[, week_start: "sunday" or "monday"]))", takes(Params2{"date", "text"}), "int",
       weeknum_body},
      {"period_start", 2, 2, kPeriodSignature, takes(Params2{"date", "text"}), "date", period_start_body},
      {"period_end", 2, 2, kPeriodSignature, takes(Params2{"date", "text"}), "date", period_end_body},
      {"from_serial", 1, 1, "(serial: number)", takes(Params1{kNumber}), "datetime", from_serial_body},
      {"from_epoch", 1, 1, "(seconds: number)", takes(Params1{kNumber}), "datetime", from_epoch_body},
  };
  Members list;
  list.push_back(native_member("calendar", "days_in_month", "(year: int, month: int)",
                               {Param::exact("int"), Param::exact("int")}, 2, false, Type::flat("int"),
                               days_in_month_body));
  // This one stays out of the table because its result type varies with the week start written in
  // the call, while a row has one fixed result.
  list.push_back(month_grid_member());
  for (const Row& row : rows)
    list.push_back(dated(row.name, row.min_args, row.max_args, row.signature, row.accepts, Type::flat(row.result),
                         row.body));
  return list;
}

}  // namespace zelk::stdlib::calendar
