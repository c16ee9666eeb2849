// at: the element of a text (a char), an array or a matrix at 0-based
// indices. The parser lowers destructuring to it, so it stands in its own
// file beside the other text built-ins.
#pragma once

#include <span>
#include <vector>

#include "engine/runtime/function_spec.h"

namespace zelk::eval {

Type at_result(const std::vector<Type>& args, const syntax::Call& call);
Value at_impl(std::span<Value> args);

}  // namespace zelk::eval
