// A bare function name written where a built-in expects a row expression:
// the call of that function on the element ("f([_])"), or on the
// accumulator and the element ("f([acc], [_])"). A member of an imported
// module written there (m::f) is called the same way, and so is any other
// argument there whose value is a function, however it is written. A name
// this cannot apply to is left for the ordinary check, which reports it.
#include <fmt/format.h>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"
#include "engine/evaluator/check.h"
#include "engine/functions/registry/own_rows.h"
#include "engine/namespaces/namespaces.h"
#include "engine/parser/tree_walks.h"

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

// The call of `function` on the row's element (and accumulator).
syntax::NodePtr row_call(size_t row_argument, std::string function, uint64_t at) {
  std::vector<syntax::NodePtr> args;
  if (row_argument >= 2) args.push_back(syntax::make_node(Node::Column{"acc", at}));
  args.push_back(syntax::make_node(Node::Column{"_", at}));
  return syntax::make_node(syntax::Call{std::move(function), std::move(args), at});
}

syntax::Call called_per_row(const syntax::Call& call, size_t row_argument, std::string function, uint64_t at) {
  syntax::Call rewritten = call.clone();
  rewritten.args[row_argument] = row_call(row_argument, std::move(function), at);
  return rewritten;
}

// An argument that gives a function value and reads none of the call's own
// rows, bound to a name and called on the element: "do let f = arg; f([_])
// end". It is evaluated where a row expression is, once for each element.
syntax::Call value_called_per_row(const syntax::Call& call, size_t row_argument) {
  const syntax::NodePtr& value = call.args[row_argument];
  const uint64_t at = value->position();
  std::vector<syntax::BlockBinding> binding{{std::string(kRowFunction), value, at}};
  syntax::Call rewritten = call.clone();
  rewritten.args[row_argument] = syntax::make_node(
      Node::Block{std::move(binding), row_call(row_argument, std::string(kRowFunction), at), at});
  return rewritten;
}

// Whether a row argument may be a function value to call: a form that can
// give one (a call, a method call, a struct's field, a match, a block that
// binds, a catch) and reads none of the call's own rows. A closure, a
// literal, an operator, and a block that binds nothing never are; names and
// module members are taken by name.
bool may_give_function(const syntax::Node& node, const FunctionTable& functions) {
  switch (node.kind()) {
    case syntax::NodeKind::Call:
    case syntax::NodeKind::MethodCall:
    case syntax::NodeKind::Member:
    case syntax::NodeKind::Match:
    case syntax::NodeKind::Catch: break;
    case syntax::NodeKind::Block:
      if (node.as<Node::Block>().bindings.empty()) return false;
      break;
    default: return false;
  }
  return !reads_own_column(node, functions);
}

// Whether the argument's type holds a function; an argument that does not
// check says no, and the ordinary check reports it.
bool gives_function(const syntax::Node& node, const VariableTypes& variables, const FunctionTable& functions) {
  try {
    return holds_function(check_types(node, variables, functions, nullptr));
  } catch (const ExpressionError&) {
    return false;
  }
}

// The types of what the argument reads, from the values bound at run time:
// its variables and the variables it calls by name.
VariableTypes types_read(const syntax::Node& node, const Environment& env) {
  VariableTypes types;
  auto add = [&](const std::string& name) {
    if (auto it = env.variables.find(name); it != env.variables.end() && !types.contains(name))
      types.insert_or_assign(name, values::type_of(it->second));
  };
  for (const std::string& name : syntax::variables_in(node)) add(name);
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    if (const auto* called = n->get<syntax::Call>()) add(called->name);
    for (const Node* child : syntax::child_nodes(*n)) pending.push_back(child);
  }
  return types;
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
  if (!name) {
    if (auto member = member_per_row(call, *row_argument, *node, functions)) return member;
    if (!call.row_is_closure_body && may_give_function(*node, functions) && gives_function(*node, variables, functions))
      return value_called_per_row(call, *row_argument);
    return std::nullopt;
  }
  // A variable hides a function of its name, also when it holds no function.
  if (auto it = variables.find(name->name); it != variables.end()) {
    if (!holds_function(it->second)) return std::nullopt;
  } else if (!callable_per_row(functions.find(name->name))) {
    return std::nullopt;
  }
  return called_per_row(call, *row_argument, *name);
}

void refuse_function_over_rows(const syntax::Call& call, std::optional<size_t> row_argument, const Type& first) {
  const syntax::Node* node = row_node(call, row_argument);
  if (!node || !first.is_table()) return;
  throw ExpressionError(
      fmt::format("{}() over a table takes an expression of each row's columns, e.g. [a] + 1, not a function.",
                  call.shown_name()),
      node->position());
}

std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const Environment& env) {
  const syntax::Node* node = row_node(call, row_argument);
  if (!node) return std::nullopt;
  const Node::Name* name = node->get<Node::Name>();
  if (!name) {
    if (auto member = member_per_row(call, *row_argument, *node, env.functions)) return member;
    // Decided as the check decided it, from the types of the values the
    // argument reads, without running it.
    const ProvisionalCheck from_values;
    if (!call.row_is_closure_body && may_give_function(*node, env.functions) &&
        gives_function(*node, types_read(*node, env), env.functions))
      return value_called_per_row(call, *row_argument);
    return std::nullopt;
  }
  if (auto it = env.variables.find(name->name); it != env.variables.end()) {
    if (!it->second.is(values::Kind::Function)) return std::nullopt;
  } else if (!callable_per_row(env.functions.find(name->name))) {
    return std::nullopt;
  }
  return called_per_row(call, *row_argument, *name);
}

}  // namespace zelk::eval
