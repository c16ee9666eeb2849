// The tree-walking evaluator: the Value of one expression node in an
// environment, with the row map inside row expressions. evaluate_node_inner
// dispatches on the node kind (evaluate.cpp) to one function per family of
// node kinds, each in a file of its own, mirroring the checker.
#pragma once

#include "engine/error/error.h"
#include "engine/runtime/environment.h"
#include "engine/parser/node.h"

namespace zelk::eval {

using syntax::Node;
using values::ExpressionError;

// The node's value, or the first error (thrown). Errors raised by the node's
// own rule carry the positions the rule names; the node's own position is
// not added here. Deep trees move to fresh stack segments as needed.
Value evaluate_node_inner(const Node& node, const Environment& env, const RowMap* row);

// evaluate_node_inner, giving an error without a position the node's start
// position. Every child is evaluated through it, so an error raised without
// a position (by a kernel, a converter, a built-in) ends up at the start of
// the innermost node whose evaluation produced it. It is also the callback
// handed to lazy entries.
Value evaluate_node(const Node& node, const Environment& env, const RowMap* row);

// --- Node families -----------------------------------------------------------
// Literals, names and column references (evaluate_names.cpp).
Value evaluate_literal(const Node::Literal& literal, const Environment& env, const RowMap* row);
Value evaluate_name(const Node::Name& name, const Environment& env, const RowMap* row);
Value evaluate_column(const Node::Column& column, const Environment& env, const RowMap* row);
// Prefix and binary operators, with try, in, is and equality
// (evaluate_operators.cpp).
Value evaluate_unary(const Node::Unary& unary, const Environment& env, const RowMap* row);
Value evaluate_binary(const Node::Binary& binary, const Environment& env, const RowMap* row);
// Member access and postfix casts (evaluate_member.cpp).
Value evaluate_member(const Node::Member& member, const Environment& env, const RowMap* row);
// Calls, method calls and struct literals (evaluate_calls.cpp).
Value evaluate_call(const syntax::Call& call, const Environment& env, const RowMap* row);
Value evaluate_method_call(const Node::MethodCall& method, const Environment& env, const RowMap* row);
Value evaluate_struct_literal(const Node::StructLiteral& literal, const Environment& env, const RowMap* row);
// Match expressions (evaluate_match.cpp).
Value evaluate_match(const Node::Match& match, const Environment& env, const RowMap* row);
// Closures, do blocks and catch (evaluate_control.cpp).
Value evaluate_lambda(const Node::Lambda& lambda, const Environment& env, const RowMap* row);
Value evaluate_block(const Node::Block& block, const Environment& env, const RowMap* row);
Value evaluate_catch(const Node::Catch& node, const Environment& env, const RowMap* row);

}  // namespace zelk::eval
