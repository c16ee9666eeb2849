// interpolate(value, lo, hi, colors): a number's colour on a colour scale,
// value placed between lo and hi along the gradient through the colours.
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/color/color.h"
#include "engine/stdlib/color/steps.h"
#include "engine/values/cell_styles.h"

namespace zelk::stdlib::color {

using values::ErrorCategory;
using values::ExpressionError;

namespace {

// Types and computes color::interpolate. interpolate_result looks at the argument types: value, lo
// and hi must share one type that scales can place, and the fourth must be an array or column of
// plain colours. interpolate then reads the colours as gradient stops, puts the three numbers on
// one axis and takes the colour at value's share of the way.
bool is_color_list(const Type& type) {
  if (type.name() != "array" && type.name() != "column") return false;
  const auto& fields = type.fields();
  if (!fields || fields->size() != 1) return false;
  const Type& element = fields->front().type;
  return !element.error_set() && !element.fields() && element.name() == "color";
}

Type interpolate_result(const std::vector<Type>& args, const syntax::Call& call) {
  if (!(args[0] == args[1]) || !(args[1] == args[2]) || !is_scalable(args[0]) || !is_color_list(args[3])) {
    throw ExpressionError::with_category(
        "color::interpolate takes (value, lo, hi, colors: array{color}), with value, lo and hi one numeric type.",
        ErrorCategory::Type, call.position);
  }
  return Type::flat("color");
}

Value interpolate(std::vector<Value>& args) {
  const std::vector<values::Color> stops = colors(elements_of(args[3]));
  // An empty list still has a valid element type, so only the body can refuse it.
  if (stops.empty())
    throw ExpressionError::with_category("color::interpolate needs at least one color.", ErrorCategory::Value);
  const double value = axis_position(args[0]);
  const double lo = axis_position(args[1]);
  const double hi = axis_position(args[2]);
  // 30 between 20 and 60 gives 0.25; with the ends swapped it gives 0.75, so lo may exceed hi.
  // Equal ends would divide by zero and take the middle instead.
  const double t = lo == hi ? 0.5 : (value - lo) / (hi - lo);
  return Value::color(values::gradient(stops, t));
}

}  // namespace

ModuleMember interpolate_member() {
  return ModuleMember{"interpolate",
                      eval::FunctionSpec::new_eager("color::interpolate", 4, 4, interpolate_result, interpolate)};
}

}  // namespace zelk::stdlib::color
