// min and max: one result-type rule and one value function, differing in
// the selector that picks the chosen value. The table verbs build the same
// value function for their groups.
#pragma once

#include <span>
#include <string>

#include "engine/runtime/function_spec.h"

namespace zelk::eval {

// Picks one of the values (by compare_values), or null for an empty list.
using MinMaxSelector = const Value* (*)(std::span<const Value> values);

// The first of several equal minima; a value that cannot be ordered against
// the current choice leaves it.
const Value* select_min(std::span<const Value> values);
// The last of several equal maxima; a value that cannot be ordered against
// the current choice takes its place.
const Value* select_max(std::span<const Value> values);

// The result-type rule of min or max; `name` words its messages.
ResultTypeFn min_max_result(std::string name);
// The value function: spreads one array or column argument, passes over
// blanks, and gives the selected value (an Int as a Decimal when a Decimal
// is among the values).
EagerFn min_max_impl(MinMaxSelector selector);

}  // namespace zelk::eval
