// The evaluator's entries: one dispatch over the node kinds, each kind handed
// to its family's function, and the child rule that positions errors. A new
// family adds its file and one line here.
#include "engine/evaluator/evaluate.h"

#include <stdexcept>

#include "engine/runtime/run_budget.h"
#include "engine/runtime/stack_growth.h"

namespace zelk::eval {

using syntax::NodeKind;

namespace {

Value dispatch(const Node& node, const Environment& env, const RowMap* row) {
  switch (node.kind()) {
    case NodeKind::Literal: return evaluate_literal(node.as<Node::Literal>(), env, row);
    case NodeKind::Name: return evaluate_name(node.as<Node::Name>(), env, row, node.cache);
    case NodeKind::Column: return evaluate_column(node.as<Node::Column>(), env, row, node.cache);
    case NodeKind::Unary: return evaluate_unary(node.as<Node::Unary>(), env, row);
    case NodeKind::Binary: return evaluate_binary(node.as<Node::Binary>(), env, row);
    case NodeKind::Member: return evaluate_member(node.as<Node::Member>(), env, row, node.cache);
    case NodeKind::Call: return evaluate_call(node.as<Node::Call>(), env, row, node.cache);
    case NodeKind::MethodCall: return evaluate_method_call(node.as<Node::MethodCall>(), env, row);
    case NodeKind::StructLiteral: return evaluate_struct_literal(node.as<Node::StructLiteral>(), env, row);
    case NodeKind::Match: return evaluate_match(node.as<Node::Match>(), env, row);
    case NodeKind::Lambda: return evaluate_lambda(node.as<Node::Lambda>(), env, row);
    case NodeKind::Block: return evaluate_block(node.as<Node::Block>(), env, row);
    case NodeKind::Catch: return evaluate_catch(node.as<Node::Catch>(), env, row);
  }
  throw std::logic_error("internal error: entered unreachable code: a node kind without an evaluator rule");
}

// Whether a node of the kind makes its value (rather than reading one or
// passing on a child's), so that a run budget spends its size.
bool makes_value(NodeKind kind) {
  switch (kind) {
    case NodeKind::Unary:
    case NodeKind::Binary:
    case NodeKind::Member:
    case NodeKind::Call:
    case NodeKind::MethodCall:
    case NodeKind::StructLiteral:
      return true;
    default:
      return false;
  }
}

Value budgeted(RunBudget& budget, const Node& node, const Environment& env, const RowMap* row) {
  budget.spend_step();
  Value value = with_enough_stack([&] { return dispatch(node, env, row); });
  if (makes_value(node.kind())) budget.spend_value(value);
  return value;
}

}  // namespace

Value evaluate_node_inner(const Node& node, const Environment& env, const RowMap* row) {
  if (RunBudget* budget = RunBudget::current()) [[unlikely]]
    return budgeted(*budget, node, env, row);
  return with_enough_stack([&] { return dispatch(node, env, row); });
}

Value evaluate_node(const Node& node, const Environment& env, const RowMap* row) {
  try {
    return evaluate_node_inner(node, env, row);
  } catch (ExpressionError& e) {
    e.at_if_unset(node.position());
    throw;
  }
  throw std::logic_error("internal error: entered unreachable code: a node kind without an evaluator rule");
}

}  // namespace zelk::eval
