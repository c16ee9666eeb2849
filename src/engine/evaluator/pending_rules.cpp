// Rules of argument kinds and table verbs that are not built yet: no call
// is rewritten for them, and the table verbs' checks refuse. Each rule's own
// source file defines it; when it arrives, its definition here goes.
#include <fmt/format.h>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/table_verb_checks.h"

namespace zelk::eval {

using syntax::Call;

std::optional<Call> resolve_file_args(const Call&, const FunctionTable&) { return std::nullopt; }

std::optional<size_t> struct_schema_arg_index(std::string_view) { return std::nullopt; }
std::optional<Call> resolve_struct_schema_arg(const Call&, size_t, const FunctionTable&) { return std::nullopt; }

std::optional<Call> resolve_lambda_row_scope_arg(const Call&, const FunctionSpec&) { return std::nullopt; }
std::optional<Call> resolve_closure_params(const Call&, const FunctionSpec&) { return std::nullopt; }

std::optional<Call> resolve_function_row_scope_arg(const Call&, std::optional<size_t>, const VariableTypes&,
                                                   const FunctionTable&) {
  return std::nullopt;
}
std::optional<Call> resolve_function_row_scope_arg(const Call&, std::optional<size_t>, const Environment&) {
  return std::nullopt;
}

namespace {
ExpressionError not_supported(const Call& call) {
  return ExpressionError::with_category(fmt::format("{}() is not supported yet.", call.name),
                                        values::ErrorCategory::Type, call.position);
}
}  // namespace

Type check_extend(const Call& call, const Type&, const CheckScope&) { throw not_supported(call); }
Type check_summarize(const Call& call, const CheckScope&) { throw not_supported(call); }

}  // namespace zelk::eval
