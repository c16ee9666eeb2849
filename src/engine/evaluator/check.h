// The static type checker: the Type of one expression from the types of the
// variables in scope, the function table and, inside a row expression, the
// row scope. check_types dispatches on the node kind (check.cpp) to one
// function per family of node kinds, each in a file of its own.
#pragma once

#include "engine/error/error.h"
#include "engine/runtime/environment.h"
#include "engine/parser/node.h"
#include "engine/runtime/evaluation.h"

namespace zelk::eval {

using syntax::Node;
using values::ExpressionError;

// CheckScope and check_types, which the floors below call too, are declared
// in engine/runtime/evaluation.h.

// --- Node families -----------------------------------------------------------
// Literals, names and column references (check_names.cpp).
Type check_literal(const Node::Literal& literal, const CheckScope& scope);
Type check_name(const Node::Name& name, const CheckScope& scope);
Type check_column(const Node::Column& column, const CheckScope& scope);
// Prefix and binary operators, with try, in, is and equality
// (check_operators.cpp).
Type check_unary(const Node::Unary& unary, const CheckScope& scope);
Type check_binary(const Node::Binary& binary, const CheckScope& scope);
// Member access and postfix casts (check_member.cpp).
Type check_member(const Node::Member& member, const CheckScope& scope);
// Calls, method calls and struct literals (check_calls.cpp).
Type check_call(const syntax::Call& call, const CheckScope& scope);
Type check_method_call(const Node::MethodCall& method, const CheckScope& scope);
Type check_struct_literal(const Node::StructLiteral& literal, const CheckScope& scope);
// Match expressions (check_match.cpp).
Type check_match(const Node::Match& match, const CheckScope& scope);
// Closures, do blocks and catch (check_control.cpp).
Type check_lambda(const Node::Lambda& lambda, const CheckScope& scope);
Type check_block(const Node::Block& block, const CheckScope& scope);
Type check_catch(const Node::Catch& node, const CheckScope& scope);

// The type tested by an `is` node: the Type literal the parser always puts
// on its right (anything else is an internal failure).
const Type& tested_type(const Node::Binary& binary);

}  // namespace zelk::eval
