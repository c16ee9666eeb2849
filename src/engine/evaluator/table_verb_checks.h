// The checks of the table verbs whose result schema depends on their
// literal arguments: extend (new and window columns) and summarize (group
// and aggregate columns).
#pragma once

#include "engine/evaluator/check.h"

namespace zelk::eval {

// extend(t, ...) over a table of type `table`.
Type check_extend(const syntax::Call& call, const Type& table, const CheckScope& scope);
Type check_summarize(const syntax::Call& call, const CheckScope& scope);

}  // namespace zelk::eval
