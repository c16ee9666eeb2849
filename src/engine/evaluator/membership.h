// The operator `in`: a value within a range (`x in a..b`, read as two
// bounds, never built as a sequence) or among the elements of an array or
// column.
#pragma once

#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"

namespace zelk::eval {

Type membership_type(const Node::Binary& in, const CheckScope& scope);
Value evaluate_membership(const Node::Binary& in, const Environment& env, const RowMap* row);

}  // namespace zelk::eval
