// Rewrites of call arguments that belong to the argument kinds themselves:
// file paths and schemas named by constants or declared types, closures and
// bare function names in a row-expression position, and the parameter types
// of closures given to module members. Each hands back the call to check or
// run instead, or none; a refusal is thrown. The call chain (calls.h) runs
// them in order.
#pragma once

#include <optional>
#include <string_view>

#include "engine/evaluator/environment.h"
#include "engine/functions/function_spec.h"

namespace zelk::eval {

std::optional<syntax::Call> resolve_file_args(const syntax::Call& call, const FunctionTable& functions);

// The argument of a call by this name that may name a struct type as a
// schema, or none.
std::optional<size_t> struct_schema_arg_index(std::string_view name);
std::optional<syntax::Call> resolve_struct_schema_arg(const syntax::Call& call, size_t index,
                                                      const FunctionTable& functions);

std::optional<syntax::Call> resolve_lambda_row_scope_arg(const syntax::Call& call, const FunctionSpec& entry);
std::optional<syntax::Call> resolve_closure_params(const syntax::Call& call, const FunctionSpec& entry);

// A bare function name in the row-expression position, at check time (the
// variable types) and at run time (the variables).
std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const VariableTypes& variables,
                                                           const FunctionTable& functions);
std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const Environment& env);

}  // namespace zelk::eval
