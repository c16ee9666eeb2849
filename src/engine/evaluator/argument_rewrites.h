// Rewrites of call arguments that belong to the argument kinds themselves:
// file paths and schemas named by constants or declared types, closures and
// bare function names in a row-expression position, and the parameter types
// of closures given to module members. Each hands back the call to check or
// run instead, or none; a refusal is thrown. The call chain (calls.h) runs
// them in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

// The file functions' path named by a text constant, library types in a
// schema text named through their imported module, and enum columns of a
// schema text, read as text and converted by set_column around the call.
std::optional<syntax::Call> resolve_file_args(const syntax::Call& call, const FunctionTable& functions);

// (column name in snake case, enum type name) of a schema's enum column.
using EnumColumn = std::pair<std::string, std::string>;

// The schema entries (the text split at ",") with every column of a
// declared enum type read as text: "name:text" or "name:text?". The enum
// columns are added to `enum_columns` in schema order; other entries come
// back trimmed.
std::vector<std::string> resolve_enum_schema_columns(const std::vector<std::string_view>& entries,
                                                     const FunctionTable& functions,
                                                     std::vector<EnumColumn>& enum_columns);

// The argument of a call by this name that may name a struct type as a
// schema, or none.
std::optional<size_t> struct_schema_arg_index(std::string_view name);
std::optional<syntax::Call> resolve_struct_schema_arg(const syntax::Call& call, size_t index,
                                                      const FunctionTable& functions);

// (old name, new name): a closure parameter and the row-scope name it reads.
using RowScopeRenames = std::vector<std::pair<std::string, std::string>>;

// The tree with every free use of an old name made the column reference of
// its new name, and calls of it called by the new name. Whatever binds a
// name inside the tree (a closure parameter, a block binding from there on,
// a type arm's or struct arm's binding, a catch's error name) hides it
// there. Unchanged subtrees are shared.
syntax::NodePtr substitute_row_scope_names(const syntax::NodePtr& node, const RowScopeRenames& renames);

// The same, except inside the row expressions of the calls written in the
// tree (the arguments from the row argument on of the entry a call's name
// finds, and summarize's expressions): there [_] and [acc] are the inner
// call's own, so an old name becomes the variable `row_variable` of it
// instead, and is added to `read_nested` (once). A variable holding a
// function that takes such a call over gets the variable too, which reads
// the same value.
syntax::NodePtr substitute_row_scope_names(const syntax::NodePtr& node, const RowScopeRenames& renames,
                                           const FunctionTable& functions, std::vector<std::string>& read_nested);

// The variable a row closure binds its parameter to when a nested row
// expression reads it: "__row:" and the parameter's name. No name written
// in a script has a colon, so no parameter or binding of the script can
// hide or take it.
std::string row_variable(std::string_view parameter);

// A closure in the row-expression position, as its body over [_] (and
// [acc]). A parameter that a nested row expression reads is bound first, in
// a block around the body, to the variable `row_variable` of it.
std::optional<syntax::Call> resolve_lambda_row_scope_arg(const syntax::Call& call, const FunctionSpec& entry,
                                                         const FunctionTable& functions);
// Closures given to an entry that lists the parameter types of its closure
// arguments, with those types on their unannotated parameters.
std::optional<syntax::Call> resolve_closure_params(const syntax::Call& call, const FunctionSpec& entry);

// count(xs, e) where only calls written in e read [_], as their own
// element: the counting form, which e's [_] would otherwise make a
// predicate. None for any other call.
std::optional<syntax::Call> resolve_count_values(const syntax::Call& call, const FunctionSpec& entry,
                                                 const FunctionTable& functions);

// The name a function value in the row-expression position is bound to
// and called by, once for each element: "fn" is no parameter name, so no
// closure's row variable is ever named so, and no name a script writes has
// a colon. Messages about the call never show it.
inline constexpr std::string_view kRowFunction = "__row:fn";

// A bare function name in the row-expression position, or another argument
// there that gives a function value, at check time (the variable types) and
// at run time (the variables).
std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const VariableTypes& variables,
                                                           const FunctionTable& functions);
std::optional<syntax::Call> resolve_function_row_scope_arg(const syntax::Call& call, std::optional<size_t> row_argument,
                                                           const Environment& env);

// A function in the row-expression position of a call over a table (`first`
// the first argument's type): a table's rows have no element to call it on,
// so the check refuses it in those words. Returns when `first` is no table.
void refuse_function_over_rows(const syntax::Call& call, std::optional<size_t> row_argument, const Type& first);

}  // namespace zelk::eval
