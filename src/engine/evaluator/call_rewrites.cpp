// The chain of rewrites a call of a registry entry passes through, and the
// one rewrite that belongs to calls themselves: expect_error's category.
#include <fmt/format.h>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"

namespace zelk::eval {

namespace {

using Rewrite = std::optional<Call> (*)(const Call&, const FunctionSpec&, const FunctionTable&);

std::optional<Call> file_args(const Call& call, const FunctionSpec&, const FunctionTable& functions) {
  return resolve_file_args(call, functions);
}

std::optional<Call> struct_schema(const Call& call, const FunctionSpec&, const FunctionTable& functions) {
  auto index = struct_schema_arg_index(call.name);
  if (!index) return std::nullopt;
  return resolve_struct_schema_arg(call, *index, functions);
}

std::optional<Call> closure_params(const Call& call, const FunctionSpec& entry, const FunctionTable&) {
  return resolve_closure_params(call, entry);
}

// Every rewrite but the last, which reads the bound names, in chain order.
constexpr Rewrite kRewrites[] = {file_args, struct_schema, resolve_lambda_row_scope_arg, closure_params,
                                 resolve_expect_error};

std::optional<Call> first_rewrite(const Call& call, const FunctionSpec& entry, const FunctionTable& functions) {
  for (Rewrite rewrite : kRewrites) {
    if (auto rewritten = rewrite(call, entry, functions)) return rewritten;
  }
  return std::nullopt;
}

// The first rewrite, kept on the call under the table's generation: these
// rewrites read only the call, the entry (found by name in the table) and
// the table.
const Call* kept_first_rewrite(const Call& call, const FunctionSpec& entry, const FunctionTable& functions,
                               std::optional<Call>& fresh) {
  if (const Call* kept = call.rewritten.find(functions.generation())) return kept;
  fresh = first_rewrite(call, entry, functions);
  if (!fresh) return nullptr;
  if (const Call* kept = call.rewritten.keep(functions.generation(), *fresh)) return kept;
  return &*fresh;
}

// What expect_error may name as the kind of failure it expects.
bool is_expectable(const std::string& name, const FunctionTable& functions) {
  if (name == "error") return true;
  for (int c = 0; c <= static_cast<int>(values::ErrorCategory::Internal); ++c) {
    if (name == values::category_display(static_cast<values::ErrorCategory>(c))) return true;
  }
  const FunctionSpec* entry = functions.find(name);
  const auto* e = entry && entry->shape ? entry->shape->get<TypeShape::Enum>() : nullptr;
  return e && e->error_set;
}

std::string category_list() {
  std::vector<std::string> names;
  for (int c = 0; c <= static_cast<int>(values::ErrorCategory::Internal); ++c)
    names.push_back(values::category_display(static_cast<values::ErrorCategory>(c)));
  return fmt::format("{}", fmt::join(names, ", "));
}

// expect_error's first argument read as the name of what it expects.
Call resolve_category_arg(const Call& call, const FunctionTable& functions) {
  const auto* name = call.args.empty() ? nullptr : call.args.front()->get<Node::Name>();
  if (!name) {
    throw ExpressionError("expect_error's first argument names what to expect, e.g. CastError, error, or an error set.",
                          call.position);
  }
  if (!is_expectable(name->name, functions)) {
    throw ExpressionError(fmt::format("{} isn't a diagnostic category, 'error', or an error set. Categories: {}.",
                                      values::debug_quoted(name->name), category_list()),
                          name->position);
  }
  Call rewritten = call.clone();
  rewritten.args.front() = syntax::make_node(Node::Literal{Value::text(name->name), name->position});
  return rewritten;
}

}  // namespace

std::optional<Call> resolve_expect_error(const Call& call, const FunctionSpec& entry, const FunctionTable& functions) {
  if (entry.name != "expect_error" || !entry.implementation.is_lazy()) return std::nullopt;
  if (!call.args.empty() && call.args.front()->is(syntax::NodeKind::Literal)) return std::nullopt;
  return resolve_category_arg(call, functions);
}

bool has_shape_rewrite(const Call& call, const FunctionSpec& entry, const FunctionTable& functions) {
  std::optional<Call> fresh;
  return kept_first_rewrite(call, entry, functions, fresh) != nullptr;
}

const Call* rewrite_checked_call(const Call& call, const FunctionSpec& entry, const CheckScope& scope,
                                 std::optional<Call>& fresh) {
  if (const Call* rewritten = kept_first_rewrite(call, entry, scope.functions, fresh)) return rewritten;
  fresh = resolve_function_row_scope_arg(call, entry.row_argument, scope.variables, scope.functions);
  if (fresh && !call.args.empty()) {
    // The first argument's own errors are the ordinary check's to report.
    std::optional<Type> first;
    try {
      first = check_types(*call.args.front(), scope);
    } catch (const ExpressionError&) {
    }
    if (first) refuse_function_over_rows(call, entry.row_argument, *first);
  }
  if (!fresh) fresh = resolve_count_values(call, entry, scope.functions);
  return fresh ? &*fresh : nullptr;
}

const Call* rewrite_run_call(const Call& call, const FunctionSpec& entry, const Environment& env,
                             std::optional<Call>& fresh) {
  if (const Call* rewritten = kept_first_rewrite(call, entry, env.functions, fresh)) return rewritten;
  fresh = rewrite_by_bound_names(call, entry, env);
  return fresh ? &*fresh : nullptr;
}

std::optional<Call> rewrite_evaluated_call(const Call& call, const FunctionSpec& entry, const Environment& env) {
  std::optional<Call> fresh;
  if (const Call* rewritten = rewrite_run_call(call, entry, env, fresh)) return *rewritten;
  return std::nullopt;
}

std::optional<Call> rewrite_by_bound_names(const Call& call, const FunctionSpec& entry, const Environment& env) {
  if (auto rewritten = resolve_function_row_scope_arg(call, entry.row_argument, env)) return rewritten;
  // After the row argument is known to be no function value, which makes
  // count's predicate whatever reads its element.
  return resolve_count_values(call, entry, env.functions);
}

}  // namespace zelk::eval
