// The checker's entry: one dispatch over the node kinds, each kind handed to
// its family's function. A new family adds its file and one line here.
#include "engine/evaluator/check.h"

#include <stdexcept>

#include "engine/generics/generics.h"
#include "engine/runtime/stack_growth.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using syntax::NodeKind;

namespace {

Type dispatch(const Node& node, const CheckScope& scope) {
  switch (node.kind()) {
    case NodeKind::Literal: return check_literal(node.as<Node::Literal>(), scope);
    case NodeKind::Name: return check_name(node.as<Node::Name>(), scope);
    case NodeKind::Column: return check_column(node.as<Node::Column>(), scope);
    case NodeKind::Unary: return check_unary(node.as<Node::Unary>(), scope);
    case NodeKind::Binary: return check_binary(node.as<Node::Binary>(), scope);
    case NodeKind::Member: return check_member(node.as<Node::Member>(), scope);
    case NodeKind::Call: return check_call(node.as<Node::Call>(), scope);
    case NodeKind::MethodCall: return check_method_call(node.as<Node::MethodCall>(), scope);
    case NodeKind::StructLiteral: return check_struct_literal(node.as<Node::StructLiteral>(), scope);
    case NodeKind::Match: return check_match(node.as<Node::Match>(), scope);
    case NodeKind::Lambda: return check_lambda(node.as<Node::Lambda>(), scope);
    case NodeKind::Block: return check_block(node.as<Node::Block>(), scope);
    case NodeKind::Catch: return check_catch(node.as<Node::Catch>(), scope);
  }
  throw std::logic_error("internal error: entered unreachable code: a node kind without a checker rule");
}

thread_local unsigned t_provisional_checks = 0;

// Whether the evaluator gives a value of the kind the type its node was
// proved to have: nodes that make their value, not those that read one
// (a variable, a cell, a literal) or make a closure. A closure keeps its
// proved function type all the same, which it takes as its own when made.
bool keeps_proved_type(NodeKind kind) {
  switch (kind) {
    case NodeKind::Literal:
    case NodeKind::Name:
    case NodeKind::Column:
    case NodeKind::Lambda: return false;
    default: return true;
  }
}

}  // namespace

ProvisionalCheck::ProvisionalCheck() { ++t_provisional_checks; }
ProvisionalCheck::~ProvisionalCheck() { --t_provisional_checks; }

void keep_proved_type(const syntax::CheckedType& slot, const Type& type) {
  if (t_provisional_checks == 0) slot.record(type, mentions_type_var(type));
}

Type check_types(const Node& node, const CheckScope& scope) {
  Type type = with_enough_stack([&] { return dispatch(node, scope); });
  if (keeps_proved_type(node.kind()) ? values::shows_inner_types(type) : node.kind() == NodeKind::Lambda)
    keep_proved_type(node.checked, type);
  return type;
}

Type check_types(const Node& node, const VariableTypes& variables, const FunctionTable& functions,
                 const RowScope* row_scope) {
  return check_types(node, CheckScope{variables, functions, row_scope});
}

}  // namespace zelk::eval
