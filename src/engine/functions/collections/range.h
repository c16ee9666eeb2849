// The range built-ins, registered with the collection built-ins: range
// (stop excluded, with an optional step, and the unbounded integer
// sequence) and range_inclusive (stop included), over integers, characters,
// dates and date-times. The range operators a..b and a..=b call them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/runtime/function_spec.h"

namespace zelk::eval {

Type range_result(const std::vector<Type>& args, const syntax::Call& call);
Value range_impl(std::vector<Value>& args);

// What range(args) gives over ints, without building it: element k is
// start + k * step. None when the arguments are no plain int range (chars,
// dates, the unbounded form) or range() refuses them (range_impl then
// raises the error).
struct IntRange {
  int64_t start = 0;
  int64_t step = 1;
  size_t count = 0;
};
std::optional<IntRange> int_range_of(const std::vector<Value>& args);

Type range_inclusive_result(const std::vector<Type>& args, const syntax::Call& call);
Value range_inclusive_impl(std::vector<Value>& args);

}  // namespace zelk::eval
