// Closures given to an entry that says what its closure arguments receive
// (a module member such as a numeric solver taking decimal -> decimal): the
// unannotated parameters take the listed types, so the closure checks as if
// they had been written.
#include <algorithm>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/argument_rewrites.h"

namespace zelk::eval {

std::optional<syntax::Call> resolve_closure_params(const syntax::Call& call, const FunctionSpec& entry) {
  std::optional<syntax::Call> rewritten;
  for (const auto& [index, types] : entry.closure_parameters) {
    if (index >= call.args.size()) continue;
    const auto* closure = call.args[index]->get<syntax::Node::Lambda>();
    if (!closure) continue;
    const std::vector<syntax::LambdaParam>& params = closure->lambda.params;
    const bool annotated = std::all_of(params.begin(), params.end(), [](const auto& p) { return p.type.has_value(); });
    if (annotated) continue;
    if (params.size() != types.size()) {
      throw values::ExpressionError(fmt::format("{}()'s closure takes {} parameter{}, not {}.", entry.name,
                                                types.size(), types.size() == 1 ? "" : "s", params.size()),
                                    closure->position);
    }
    syntax::Node::Lambda typed = *closure;
    for (size_t i = 0; i < params.size(); ++i)
      if (!typed.lambda.params[i].type) typed.lambda.params[i].type = types[i];
    if (!rewritten) rewritten = call.clone();
    rewritten->args[index] = syntax::make_node(std::move(typed));
  }
  return rewritten;
}

}  // namespace zelk::eval
