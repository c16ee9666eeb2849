// near: whether two numbers or quantities lie within a tolerance of each
// other, through the language's own "-" and "<=" so that units, exact
// decimals and their errors behave as they do in a script.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/sequences/table_sequence.h"
#include "engine/operators/resolve.h"

namespace zelk::eval::table_ops {

using syntax::Call;

namespace {

// The operator applied to two values by the rule for their types.
Value apply(std::string_view op, const Value& left, const Value& right) {
  const Type left_type = public_type_of(left);
  const Type right_type = public_type_of(right);
  const auto rule = ops::resolve_binary(op, left_type, right_type);
  if (!rule) {
    throw ExpressionError(
        fmt::format("near() can't apply {} to {} and {}.", op, as_str(left_type), as_str(right_type)));
  }
  return rule->kernel(left, right);
}

bool within(const Value& a, const Value& b, const Value& tolerance) {
  const Value holds = apply("<=", apply("-", a, b), tolerance);
  return holds.is(values::Kind::Bool) && holds.as_bool();
}

}  // namespace

Type near_result(const std::vector<Type>& args, const Call& call) {
  if (!(args[0] == args[1]) || !(args[1] == args[2])) {
    throw fail(call, fmt::format("near()'s arguments must all be the same type, as in near([tons], [declared], 0.5t); "
                                 "got {}, {} and {}.",
                                 as_str(args[0]), as_str(args[1]), as_str(args[2])));
  }
  static constexpr std::array<std::string_view, 5> kComparable = {"int", "decimal", "currency", "tonnage", "percent"};
  const std::string& shown = as_str(args[0]);
  if (std::find(kComparable.begin(), kComparable.end(), shown) == kComparable.end())
    throw fail(call, fmt::format("near() compares numbers or quantities, not {}.", shown));
  return Type::flat("boolean");
}

Value near_impl(std::vector<Value>& args) {
  return Value::boolean(within(args[0], args[1], args[2]) && within(args[1], args[0], args[2]));
}

}  // namespace zelk::eval::table_ops
