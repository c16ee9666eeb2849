// The table verbs' checks that are not built yet: they refuse the call.
// Each check's own source file defines it; when it arrives, its definition
// here goes.
#include <fmt/format.h>

#include "engine/evaluator/table_verb_checks.h"

namespace zelk::eval {

using syntax::Call;

namespace {
ExpressionError not_supported(const Call& call) {
  return ExpressionError::with_category(fmt::format("{}() is not supported yet.", call.name),
                                        values::ErrorCategory::Type, call.position);
}
}  // namespace

Type check_extend(const Call& call, const Type&, const CheckScope&) { throw not_supported(call); }

}  // namespace zelk::eval
