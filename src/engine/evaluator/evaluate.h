// The tree-walking evaluator: the Value of one expression node in an
// environment, with the row map inside row expressions. evaluate_node_inner
// dispatches on the node kind (evaluate.cpp) to one function per family of
// node kinds, each in a file of its own, mirroring the checker.
#pragma once

#include "engine/error/error.h"
#include "engine/runtime/environment.h"
#include "engine/parser/node.h"
#include "engine/runtime/evaluation.h"

namespace zelk::eval {

using syntax::Node;
using values::ExpressionError;

// evaluate_node and evaluate_node_inner, which the floors below call too,
// are declared in engine/runtime/evaluation.h.

// A type the check proved inside a generic function, with the type
// variables bound as the call running it bound them ("%T" in the
// environment); none while one is unbound.
std::optional<values::Type> bound_in(const values::Type& proved, const Environment& env);

// --- Node families -----------------------------------------------------------
// Literals, names and column references (evaluate_names.cpp). `site` is the
// node's memo: a name keeps its hash, a column reference its slot in the
// row keys it last read.
Value evaluate_literal(const Node::Literal& literal, const Environment& env, const RowMap* row);
Value evaluate_name(const Node::Name& name, const Environment& env, const RowMap* row,
                    const syntax::SiteCache& site);
Value evaluate_column(const Node::Column& column, const Environment& env, const RowMap* row,
                      const syntax::SiteCache& site);
// The row's cell or the variable a member's target reads (a column
// reference or a name), when its field `field` was handed over to that
// member's read; else null.
Value* handed_field_holder(const Node& target, std::string_view field, const Environment& env, const RowMap* row);
// Prefix and binary operators, with try, in, is and equality
// (evaluate_operators.cpp).
Value evaluate_unary(const Node::Unary& unary, const Environment& env, const RowMap* row);
Value evaluate_binary(const Node::Binary& binary, const Environment& env, const RowMap* row);
// Member access and postfix casts (evaluate_member.cpp). `site` keeps, under
// the function table's generation, whether the member reads its target's
// value directly, and the cast row last found there with its source type.
Value evaluate_member(const Node::Member& member, const Environment& env, const RowMap* row,
                      const syntax::SiteCache& site);
// Calls, method calls and struct literals (evaluate_calls.cpp). A call
// held by a node passes the node's memo, which keeps what the call site
// resolved to under the function table it last ran with; a call built on
// the way (a rewrite's) has none and resolves every time.
Value evaluate_call(const syntax::Call& call, const Environment& env, const RowMap* row);
Value evaluate_call(const syntax::Call& call, const Environment& env, const RowMap* row,
                    const syntax::SiteCache& site);
Value evaluate_method_call(const Node::MethodCall& method, const Environment& env, const RowMap* row);
// How a call evaluates its argument nodes with the row map it is evaluated
// with, as far as the call and the function table tell: an eager entry that
// runs as written evaluates each once, in order; `if` its condition, then
// one branch; a lazy entry with a row argument each argument before it once
// at most (the row argument and those after it in rows of their own, or
// once more in this row). Unknown for anything else: a rewrite, a call of
// a variable, another lazy entry. `builtin`: a variable or row cell
// holding a function of the call's name would take the call over.
struct ArgumentPasses {
  enum class Kind { Unknown, EachOnce, ConditionThenBranch, BeforeRowArgument };
  Kind kind = Kind::Unknown;
  size_t row_argument = 0;  // BeforeRowArgument's
  bool builtin = false;
};
ArgumentPasses argument_passes(const syntax::Call& call, const FunctionTable& functions);
Value evaluate_struct_literal(const Node::StructLiteral& literal, const Environment& env, const RowMap* row);
// Match expressions (evaluate_match.cpp).
Value evaluate_match(const Node::Match& match, const Environment& env, const RowMap* row);
// Closures, do blocks and catch (evaluate_control.cpp).
// A closure reads the function type the check proved for it (`checked`).
Value evaluate_lambda(const Node::Lambda& lambda, const syntax::CheckedType& checked, const Environment& env,
                      const RowMap* row);
Value evaluate_block(const Node::Block& block, const Environment& env, const RowMap* row);
Value evaluate_catch(const Node::Catch& node, const Environment& env, const RowMap* row);

}  // namespace zelk::eval
