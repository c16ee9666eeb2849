// The range built-ins, registered with the collection built-ins: range
// (stop excluded, with an optional step, and the unbounded integer
// sequence) and range_inclusive (stop included), over integers, characters,
// dates and date-times. The range operators a..b and a..=b call them.
#pragma once

#include <vector>

#include "engine/functions/function_spec.h"

namespace zelk::eval {

Type range_result(const std::vector<Type>& args, const syntax::Call& call);
Value range_impl(std::vector<Value> args);

Type range_inclusive_result(const std::vector<Type>& args, const syntax::Call& call);
Value range_inclusive_impl(std::vector<Value> args);

}  // namespace zelk::eval
