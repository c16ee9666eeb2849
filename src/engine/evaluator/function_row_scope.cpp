// A bare function name written where a built-in expects a row expression:
// the call of that function on the element ("f([_])"), or on the
// accumulator and the element ("f([acc], [_])"). A name this cannot apply
// to is left for the ordinary check, which reports it.
#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"

namespace zelk::eval {

namespace {

using syntax::Node;

// The name in the row-expression position, or null.
const Node::Name* row_name(const syntax::Call& call, std::optional<size_t> row_argument) {
  if (!row_argument || *row_argument >= call.args.size()) return nullptr;
  return call.args[*row_argument]->get<Node::Name>();
}

// Whether the entry is a function a row can be handed to as values: no
// marker, and one that takes evaluated arguments.
bool callable_per_row(const FunctionSpec* entry) {
  return entry && !entry->shape && entry->implementation.is_eager();
}

syntax::Call called_per_row(const syntax::Call& call, size_t row_argument, const Node::Name& name) {
  const uint64_t at = name.position;
  std::vector<syntax::NodePtr> args;
  if (row_argument >= 2) args.push_back(syntax::make_node(Node::Column{"acc", at}));
  args.push_back(syntax::make_node(Node::Column{"_", at}));
  syntax::Call rewritten = call.clone();
  rewritten.args[row_argument] = syntax::make_node(syntax::Call{name.name, std::move(args), at});
  return rewritten;
}

}  // namespace

std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const VariableTypes& variables,
                                                           const FunctionTable& functions) {
  const Node::Name* name = row_name(call, row_argument);
  if (!name) return std::nullopt;
  // A variable hides a function of its name, also when it holds no function.
  if (auto it = variables.find(name->name); it != variables.end()) {
    if (!holds_function(it->second)) return std::nullopt;
  } else if (!callable_per_row(functions.find(name->name))) {
    return std::nullopt;
  }
  return called_per_row(call, *row_argument, *name);
}

std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const Environment& env) {
  const Node::Name* name = row_name(call, row_argument);
  if (!name) return std::nullopt;
  if (auto it = env.variables.find(name->name); it != env.variables.end()) {
    if (!it->second.is(values::Kind::Function)) return std::nullopt;
  } else if (!callable_per_row(env.functions.find(name->name))) {
    return std::nullopt;
  }
  return called_per_row(call, *row_argument, *name);
}

}  // namespace zelk::eval
