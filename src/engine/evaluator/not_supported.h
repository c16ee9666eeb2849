// The node kinds whose rules are not built yet: the checker refuses them
// with a clear Type error, so a script never reaches the evaluator with one.
#pragma once

#include "engine/error/error.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// "Calls are not supported yet." and the like, at the node, category Type.
values::ExpressionError not_supported_yet(const syntax::Node& node);

}  // namespace zelk::eval
