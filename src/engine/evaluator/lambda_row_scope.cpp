// A closure written where a built-in expects a row expression: its
// parameters become the names of the row scope ("_", or "acc" and "_"), and
// its body is the row expression.
#include <span>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/argument_rewrites.h"

namespace zelk::eval {

namespace {

// The names a row expression at this argument index reads, in the order
// closure parameters take them.
std::span<const std::string_view> scope_names(size_t row_argument) {
  static constexpr std::string_view kElement[] = {"_"};
  static constexpr std::string_view kAccumulated[] = {"acc", "_"};
  if (row_argument < 2) return kElement;
  return kAccumulated;
}

}  // namespace

std::optional<syntax::Call> resolve_lambda_row_scope_arg(const syntax::Call& call, const FunctionSpec& entry) {
  if (!entry.row_argument || *entry.row_argument >= call.args.size()) return std::nullopt;
  const size_t k = *entry.row_argument;
  const auto* closure = call.args[k]->get<syntax::Node::Lambda>();
  if (!closure) return std::nullopt;

  const std::vector<syntax::LambdaParam>& params = closure->lambda.params;
  const std::span<const std::string_view> names = scope_names(k);
  if (params.empty() || params.size() > names.size()) {
    const std::string takes =
        names.size() == 1 ? std::string("exactly 1 parameter") : fmt::format("1 or {} parameters", names.size());
    throw values::ExpressionError(fmt::format("{}()'s closure takes {}, not {}.", entry.name, takes, params.size()),
                                  closure->position);
  }
  for (const syntax::LambdaParam& param : params) {
    if (!param.type) continue;
    throw values::ExpressionError(
        fmt::format("{}()'s closure parameter {} takes its type from context here; remove the ': {}' annotation.",
                    entry.name, values::debug_quoted(param.name), param.type->to_string()),
        param.position);
  }

  RowScopeRenames renames;
  for (size_t i = 0; i < params.size(); ++i) renames.emplace_back(params[i].name, names[i]);
  syntax::Call rewritten = call.clone();
  rewritten.args[k] = substitute_row_scope_names(closure->lambda.body, renames);
  return rewritten;
}

}  // namespace zelk::eval
