// The check of a destructuring let against the type of its value.
#pragma once

#include "engine/runtime/environment.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// An array pattern needs an array; a struct pattern a struct of its type
// that has every field it names. Category Type, at the let.
void check_destructure_type(const syntax::Let& let, const Type& value_type);

}  // namespace zelk::eval
