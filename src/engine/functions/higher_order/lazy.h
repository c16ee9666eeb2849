// Lazy sequences: the stages that map (and the table functions' filter) add
// to an endless integer sequence, and the take() that walks it.
#pragma once

#include "engine/runtime/environment.h"
#include "engine/parser/node.h"
#include "engine/values/collection.h"

namespace zelk::eval {

enum class StageKind { Map, Filter };

// A stage that evaluates the element expression with [_] bound to the
// element, in a copy of the environment as it is now: later changes to the
// variables do not reach the stage.
values::LazyTransform build_transform(StageKind kind, syntax::NodePtr expression, const Environment& env);

// The type of the element expression when [_] has the element type, checked
// against the types of the environment's current values; the checker's
// error is thrown unchanged.
Type transformed_element_type(const syntax::Node& expression, const Environment& env, const Type& element);

}  // namespace zelk::eval
