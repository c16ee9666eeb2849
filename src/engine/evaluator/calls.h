// What the checker's and the evaluator's call rules share: calls into
// module namespaces and the introspection of modules, the chain of rewrites
// a call of a registry entry passes through before it is checked or run,
// and the blank-free input of the one-argument aggregates.
#pragma once

#include <optional>
#include <string_view>

#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

using syntax::Call;

// type_of(m) or members(m) of an imported module m: the module's type, or
// its member names as an array of texts. None for every other call.
std::optional<Value> module_introspection(const Call& call, const FunctionTable& functions);

// m::f(args) on an imported module m: the call "m::f" with the same
// arguments at the method call's position; throws the module's missing-
// member error when m has no f. None when the target is no module.
std::optional<Call> namespaced_call(const Node::MethodCall& method, const FunctionTable& functions);

// The error for a call named "ns::rest" that no entry answers: the
// module's missing-member error when ns is an imported module, else the
// advice to import ns (category Name), at the position.
ExpressionError unknown_namespaced_function(std::string_view name, const FunctionTable& functions,
                                            uint64_t position);

// The chain of rewrites of a call of `entry`, in order: file and schema
// arguments, closures and bare function names in a row-expression
// position, typed closure parameters, and expect_error's category. The
// first rewrite that applies gives the call to check or run instead (from
// the start); none when no rewrite applies. A rewrite that refuses the call
// throws. The last rewrite reads what names are bound: types at check time,
// values at run time.
//
// What the rewrites before the last make of a call is kept on it
// (syntax::KeptRewrite): the check and every run of the call then meet the
// same rewritten nodes, with the types the check proved on them. The call
// to check or run instead is that kept one or, where none is kept,
// `fresh`; null when no rewrite applies.
const Call* rewrite_checked_call(const Call& call, const FunctionSpec& entry, const CheckScope& scope,
                                 std::optional<Call>& fresh);
const Call* rewrite_run_call(const Call& call, const FunctionSpec& entry, const Environment& env,
                             std::optional<Call>& fresh);
// rewrite_evaluated_call, the same chain at run time for code that only
// asks whether the call runs as written, is declared in
// engine/runtime/evaluation.h.

// The last rewrites of the chain at run time, which read the bound names: a
// function value in the row-expression position, then count's form. A call
// site that knows no earlier rewrite applies asks only these.
std::optional<Call> rewrite_by_bound_names(const Call& call, const FunctionSpec& entry, const Environment& env);

// Whether a rewrite of the chain other than the last applies to the call.
// Those depend only on the call, the entry and the function table, so a
// call site asks once per table. Throws where the chain would.
bool has_shape_rewrite(const Call& call, const FunctionSpec& entry, const FunctionTable& functions);

// expect_error's first argument, a bare name of a category, of "error" or
// of an error set, as the text literal its entry reads. Only for a lazy
// entry named "expect_error" whose first argument is missing or no literal.
std::optional<Call> resolve_expect_error(const Call& call, const FunctionSpec& entry, const FunctionTable& functions);

// The scope a row or element expression of `function` is checked in: the
// named columns of a table, or "_" (and "acc" when an accumulator type is
// given) for the elements of an array, column or lazy sequence. Anything
// else fails with "{}()'s first argument must be a table." at the position.
RowScope row_scope_types(const Type& base, std::string_view function, const std::optional<Type>& accumulator,
                         uint64_t position);

// Whether a variable or column of this type holds a function: a function
// type with its signature, or a reference naming a function.
bool holds_function(const Type& type);

}  // namespace zelk::eval
