// A bare function name written where a built-in expects a row expression:
// the call of that function on the element ("f([_])"), or on the
// accumulator and the element ("f([acc], [_])"). A member of an imported
// module written there (m::f) is called the same way. A name this cannot
// apply to is left for the ordinary check, which reports it.
#include <fmt/format.h>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"
#include "engine/namespaces/namespaces.h"

namespace zelk::eval {

namespace {

using syntax::Node;

// The argument in the row-expression position, or null.
const syntax::Node* row_node(const syntax::Call& call, std::optional<size_t> row_argument) {
  if (!row_argument || *row_argument >= call.args.size()) return nullptr;
  return call.args[*row_argument].get();
}

// Whether the entry is a function a row can be handed to as values: no
// marker, and one that takes evaluated arguments.
bool callable_per_row(const FunctionSpec* entry) {
  return entry && !entry->shape && entry->implementation.is_eager();
}

syntax::Call called_per_row(const syntax::Call& call, size_t row_argument, std::string function, uint64_t at) {
  std::vector<syntax::NodePtr> args;
  if (row_argument >= 2) args.push_back(syntax::make_node(Node::Column{"acc", at}));
  args.push_back(syntax::make_node(Node::Column{"_", at}));
  syntax::Call rewritten = call.clone();
  rewritten.args[row_argument] = syntax::make_node(syntax::Call{std::move(function), std::move(args), at});
  return rewritten;
}

syntax::Call called_per_row(const syntax::Call& call, size_t row_argument, const Node::Name& name) {
  return called_per_row(call, row_argument, name.name, name.position);
}

// m::f in the row-expression position, m an imported module whose member f
// a row can be handed to: the call of "m::f", as a bare name would be
// called. No variable has a qualified name, so none hides it.
std::optional<syntax::Call> member_per_row(const syntax::Call& call, size_t row_argument, const syntax::Node& node,
                                           const FunctionTable& functions) {
  const auto* member = node.get<Node::Member>();
  if (!member) return std::nullopt;
  const std::optional<std::string> ns = namespace_of(*member->target, functions);
  if (!ns) return std::nullopt;
  std::string key = fmt::format("{}::{}", *ns, member->raw_name);
  if (!callable_per_row(functions.find(key))) return std::nullopt;
  return called_per_row(call, row_argument, std::move(key), member->target->position());
}

}  // namespace

std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const VariableTypes& variables,
                                                           const FunctionTable& functions) {
  const syntax::Node* node = row_node(call, row_argument);
  if (!node) return std::nullopt;
  const Node::Name* name = node->get<Node::Name>();
  if (!name) return member_per_row(call, *row_argument, *node, functions);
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
  const syntax::Node* node = row_node(call, row_argument);
  if (!node) return std::nullopt;
  const Node::Name* name = node->get<Node::Name>();
  if (!name) return member_per_row(call, *row_argument, *node, env.functions);
  if (auto it = env.variables.find(name->name); it != env.variables.end()) {
    if (!it->second.is(values::Kind::Function)) return std::nullopt;
  } else if (!callable_per_row(env.functions.find(name->name))) {
    return std::nullopt;
  }
  return called_per_row(call, *row_argument, *name);
}

}  // namespace zelk::eval
