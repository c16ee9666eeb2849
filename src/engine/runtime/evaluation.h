// What the floors below the evaluator call of evaluation: checking and
// evaluating one node, the call rewrite a compiled or lifted call must
// respect, equality under the language's rules, constant folding, the
// propagated-error frames of a check, and running a whole script (cells of
// a table built from a schema). Declared here, defined by the evaluator
// (engine/evaluator/), which is linked into the same engine library: the
// built-ins, modules, declarations and user functions reach evaluation only
// through this header and the evaluate callback of their lazy entries.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/parser/node.h"
#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/string_map.h"
#include "engine/values/value.h"

namespace zelk::eval {

using syntax::Node;
using values::ExpressionError;

class ModuleSource;

// The names a script bound from a module's members (flat or exposing), each
// with the module's name. A session keeps those of its runs, so that a later
// run importing the same module again replaces them instead of clashing.
using ImportedNames = StringMap<std::string>;

// --- Checking and evaluating one node ------------------------------------------

// What a check reads: never changed by it. Forms that bind names check
// their parts against an extended copy of the variable types.
struct CheckScope {
  const VariableTypes& variables;
  const FunctionTable& functions;
  const RowScope* row_scope = nullptr;  // present inside row expressions
};

// The node's type, or the first error (thrown). Errors raised by the checker
// itself carry the position their rule names; sub-check errors pass
// unchanged. Deep trees move to fresh stack segments as needed.
Type check_types(const Node& node, const VariableTypes& variables, const FunctionTable& functions,
                 const RowScope* row_scope);
Type check_types(const Node& node, const CheckScope& scope);

// A check made while a script runs, from the types of the values at hand
// (a closure made in a row, a summary over no groups, a stage of a lazy
// sequence) rather than from those the check pass proved: while one lasts
// on this thread, the checker keeps no proved type on the nodes it checks
// (syntax::CheckedType), which stay as the check pass left them.
class ProvisionalCheck {
 public:
  ProvisionalCheck();
  ~ProvisionalCheck();
  ProvisionalCheck(const ProvisionalCheck&) = delete;
  ProvisionalCheck& operator=(const ProvisionalCheck&) = delete;
};

// Keeps `type` in `slot` as what the check proved there (syntax::
// CheckedType: a node's type, the bindings of a generic call), unless a
// provisional check is under way on this thread.
void keep_proved_type(const syntax::CheckedType& slot, const Type& type);

// The type the check proved for `node` and kept there (syntax::
// CheckedType), the type variables in it bound as the running generic
// function's call bound them: the type the run gives the node's values.
// None where the check kept none or a variable in it is unbound.
std::optional<Type> proved_type_of(const Node& node, const Environment& env);

// The table type extend(t, ...) gives, written as `call` over a table of
// type `table`, checked as the check pass checks it but from the types of
// the values the environment holds: what an extend over a table without
// rows gives its new columns, which no cell can type.
Type extended_table_type(const syntax::Call& call, const Type& table, const Environment& env);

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

// Whether evaluating the expression with a row map of these keys reads the
// cell in `slot` at most once, whichever way the evaluation goes: [key]
// written once, or in branches of which one runs, and never inside a
// closure, the rows of another call or the arguments of a call whose
// handling the function table does not tell. A loop evaluating the
// expression again and again may then hand the cell over to that read
// (RowMap::hand_over).
bool reads_cell_once(const Node& expression, const RowKeys& keys, size_t slot, const Environment& env);

// The same for the variable `name` of `env` (a parameter of a function or
// closure whose body the expression is, its callees read from the
// environment's function table): read by its name at most once whichever
// way the evaluation goes, never called, and never inside a closure or the
// rows of another call. A call may then hand the variable's value over to
// that read (HandedVariables).
bool reads_variable_once(const Node& expression, std::string_view name, const Environment& env);

// The call of `entry` as the evaluator would run it instead (file and schema
// arguments, closures in a row-expression position, typed closure
// parameters, expect_error's category), or none when no rewrite applies:
// code that runs a call itself only may when this gives none.
std::optional<syntax::Call> rewrite_evaluated_call(const syntax::Call& call, const FunctionSpec& entry,
                                                   const Environment& env);

// Equality of two values: enum values by type, variant, flag and ordinal,
// others by the "=" rule (a non-boolean answer counts as false); none when
// the pair has no rule. A kernel's error is thrown. `site` keys the operator
// cache (the comparing node).
std::optional<bool> equals(const Value& a, const Value& b, const void* site = nullptr);

// Evaluates every outermost constant sub-expression of the node (none that
// contains try) and throws the first evaluation error, positioned at the
// folded expression when it has no position of its own. The arguments of
// expect_error are never folded. What `variables` binds is no constant: a
// name of a variable (which hides a constant or type of that name), and a
// call of a variable holding a function (which stands in for the built-in
// of its name).
void fold_constants(const syntax::Node& node, const FunctionTable& functions,
                    const VariableTypes* variables = nullptr);

// --- Propagated errors ---------------------------------------------------------

// Runs `check` inside a fresh frame and returns the error types recorded
// while it ran, in order; the frame is closed whether the check succeeds or
// throws (then the error passes on).
template <class F>
auto collect_propagated_errors(F&& check) -> std::pair<std::invoke_result_t<F&>, std::vector<Type>>;

namespace detail {
void push_error_frame();
std::vector<Type> pop_error_frame();
}  // namespace detail

template <class F>
auto collect_propagated_errors(F&& check) -> std::pair<std::invoke_result_t<F&>, std::vector<Type>> {
  detail::push_error_frame();
  try {
    auto result = check();
    return {std::move(result), detail::pop_error_frame()};
  } catch (...) {
    detail::pop_error_frame();
    throw;
  }
}

// --- Whole scripts -------------------------------------------------------------

// The outcome of a run.
struct Evaluated {
  Value value;             // of the last statement; blank when none ran or the script ends with a declaration
  Variables variables;     // only the names this script's lets bound, with their last values
  FunctionTable functions;  // only what this script's declarations and imports added
  Type type;               // of the last statement; blank like the value
  values::Warnings warnings;  // of this run, each once, in order of first occurrence
  std::optional<std::string> last_let;  // the name bound by the last statement, when it is a let
  ImportedNames imported;  // the names this script's imports bound member by member, with their module
};

// Runs the script with the variables and function table given (both taken
// over) and an optional module source; `earlier_imports` are the names
// earlier runs of a session imported (ImportedNames). Texts over
// kMaxScriptBytes are refused; unexpected failures become the Internal
// error. A run nested in another on the same thread leaves the outer run's
// warnings in place.
Evaluated run_script_with(std::string_view text, Variables variables, FunctionTable functions,
                          std::shared_ptr<const ModuleSource> modules,
                          const ImportedNames* earlier_imports = nullptr);

// run_script_with for statements already parsed: a call built around an
// expression parsed on its own (a table formula), so that no text from a
// file is ever pasted into a script.
Evaluated run_parsed_with(std::vector<syntax::Statement> statements, Variables variables, FunctionTable functions);

}  // namespace zelk::eval
