// The operator rows of durations, dates and times: the second group of the
// binary table, registered by the built-in rules in their place.
#include "engine/operators/duration_kernels.h"
#include "engine/operators/rule_table.h"

namespace zelk::ops {

// The rows list operator, left type, right type, result and kernel, then the swap flag where one
// is given. A subtraction or division row carries no flag, because its operands cannot trade
// places: date - duration has a row here, duration - date has none.
std::vector<BinaryRow> duration_rows() {
  // Set on rows whose two operand types differ but may stand in either order, as in int *
  // duration. The kernel still wants its operands in row order, here duration first.
  constexpr bool kSwap = true;
  const auto fixed = [](std::string_view name) { return ResultCategory::fixed(name); };
  return {
      {"+", "duration", "duration", fixed("duration"), &duration_add},
      {"-", "duration", "duration", fixed("duration"), &duration_subtract},
      {"*", "duration", "int", fixed("duration"), &duration_scale, kSwap},
      {"/", "duration", "int", fixed("duration"), &duration_divide},
      {"/", "duration", "duration", fixed("decimal"), &duration_divide_by_duration},
      {"+", "date", "duration", fixed("date"), &date_add_duration, kSwap},
      {"-", "date", "duration", fixed("date"), &date_subtract_duration},
      {"+", "datetime", "duration", fixed("datetime"), &datetime_add_duration, kSwap},
      {"-", "datetime", "duration", fixed("datetime"), &datetime_subtract_duration},
      {"+", "time", "duration", fixed("time"), &time_add_duration, kSwap},
      {"-", "time", "duration", fixed("time"), &time_subtract_duration},
      {"-", "date", "date", fixed("duration"), &date_subtract_date},
      {"-", "datetime", "datetime", fixed("duration"), &datetime_subtract_datetime},
      {"-", "time", "time", fixed("duration"), &time_subtract_time},
      {"+", "date", "time", fixed("datetime"), &date_add_time},
  };
}

}  // namespace zelk::ops
