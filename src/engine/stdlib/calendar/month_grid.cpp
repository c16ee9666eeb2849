// month_grid: a month as a table of weeks, one column a weekday, blanks
// before the first and after the last day. Its week start is fixed when the
// script is checked, so the column names are part of the table's type.
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/stdlib/calendar/calendar.h"
#include "engine/stdlib/checked_member.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"

namespace zelk::stdlib::calendar {

using values::Date;
using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

namespace {

constexpr std::array<std::string_view, 7> kDayNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr uint32_t kSunday = 6;

Type cell_type() { return Type::union_of({Type::flat("int"), Type::flat("blank")}); }

[[noreturn]] void refuse(std::string message, const syntax::Call& call) {
  throw ExpressionError::with_category(std::move(message), ErrorCategory::Type, call.position);
}

// The check: two ints and an optional week start written as a text literal.
Type month_grid_result(const std::vector<Type>& args, const syntax::Call& call) {
  if (!is_int(args[0]) || !is_int(args[1]))
    refuse("calendar::month_grid takes (year: int, month: int[, week_start: text]).", call);
  bool sunday_start = false;
  if (args.size() > 2) {
    const std::optional<std::string_view> literal = eval::literal_arg_text(call, 2);
    if (!literal) refuse("calendar::month_grid's week start must be literal text, \"monday\" or \"sunday\".", call);
    const std::string lower = values::unicode::to_lower(*literal);
    if (lower != "monday" && lower != "sunday")
      refuse("calendar::month_grid's week start must be \"monday\" or \"sunday\".", call);
    sunday_start = lower == "sunday";
  }
  std::vector<std::pair<std::string, Type>> schema;
  for (std::string_view name : columns(sunday_start)) schema.emplace_back(name, cell_type());
  return Type::table_of(schema);
}

bool ascii_sunday(std::string_view text) {
  constexpr std::string_view kSundayText = "sunday";
  if (text.size() != kSundayText.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] | 0x20) != kSundayText[i]) return false;
  return true;
}

// The check has passed, so the week start is "monday" or "sunday" in some
// letter case.
Value month_grid_impl(std::vector<Value>& args) {
  const bool sunday_start = args.size() > 2 && ascii_sunday(args[2].as_text());
  const int64_t length = month_length(args[0].as_int(), args[1].as_int());
  const Date first =
      *Date::from_ymd(static_cast<int32_t>(args[0].as_int()), static_cast<uint32_t>(args[1].as_int()), 1);
  const uint32_t week_start = sunday_start ? kSunday : 0;
  const int64_t blanks = (first.weekday_from_monday() + 7 - week_start) % 7;
  const int64_t rows = (blanks + length + 6) / 7;
  std::vector<std::vector<Value>> cells(7);
  for (auto& column : cells) column.reserve(static_cast<size_t>(rows));
  for (int64_t i = 0; i < rows * 7; ++i) {
    const int64_t day = i - blanks + 1;
    cells[static_cast<size_t>(i % 7)].push_back(day >= 1 && day <= length ? Value::integer(day) : Value::blank());
  }
  std::vector<values::SchemaEntry> schema;
  for (std::string_view name : columns(sunday_start)) schema.emplace_back(name, cell_type());
  return Value::table(values::Table::make(std::move(schema), std::move(cells)));
}

}  // namespace

std::array<std::string_view, 7> columns(bool sunday_start) {
  std::array<std::string_view, 7> names;
  const size_t first = sunday_start ? kSunday : 0;
  for (size_t j = 0; j < names.size(); ++j) names[j] = kDayNames[(first + j) % kDayNames.size()];
  return names;
}

ModuleMember month_grid_member() {
  return ModuleMember{"month_grid",
                      eval::FunctionSpec::new_eager("month_grid", 2, 3, month_grid_result, month_grid_impl)};
}

}  // namespace zelk::stdlib::calendar
