// Error types and functions as values in the checker: error-set names in
// written types, the error types that `try` lets escape from a function
// body, which functions may be used as values, the concrete type a function
// reference gets as an argument, and two small pieces of the argument checks
// of calls (the wording of an argument count, optional elements).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/evaluation.h"

namespace zelk::eval {

// The written type with every flat member that names a declared error set
// turned into that error set's type.
Type with_error_sets(const Type& type, const FunctionTable& functions);

// Appends the members of `errors` to the innermost frame of the calling
// thread's propagated-error stack; outside any frame nothing is recorded.
void record_propagated_errors(const Type& errors);

// collect_propagated_errors, which runs a check inside a fresh frame, is
// declared in engine/runtime/evaluation.h.

// Refuses a built-in that controls how its arguments are evaluated (a lazy
// entry, or one with a row argument) as a value, at the name's position.
void function_value_allowed(const FunctionSpec& entry, uint64_t position);

// The argument types of a call of `callee`, with each function reference
// made the concrete function type the callee's parameter expects, when the
// referenced function checks with that parameter's argument types and gives
// a result the parameter accepts. Anything else is left as it was.
std::vector<Type> concretize_function_refs(const FunctionSpec& callee, std::vector<Type> arguments,
                                           const FunctionTable& functions);

// "exactly 1 argument", "between 1 and 3 arguments", "at least 2 arguments".
std::string arity_text(const FunctionSpec& entry);

// array{T?} or column{name: T?} without the blank of its element type; none
// for any other type.
std::optional<Type> without_optional_elements(const Type& type);

}  // namespace zelk::eval
