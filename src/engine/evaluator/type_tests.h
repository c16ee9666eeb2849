// Type tests (`is`), equality and the narrowing `if`: what the checker
// admits and what the evaluator answers.
#pragma once

#include <optional>

#include "engine/evaluator/check.h"
#include "engine/runtime/environment.h"

namespace zelk::eval {

// Refuses a test that can never succeed: every member of the tested type
// must be a member of the subject's type.
void check_type_test(const Type& subject, const Type& tested, uint64_t position);

// Whether the value is of one of the tested type's members.
bool value_is(const Value& value, const Type& tested);

// The type of comparing two types for equality: boolean for two values of
// one enum type, else the "=" rule's result type, or none.
std::optional<Type> equality_type(const Type& a, const Type& b, const FunctionTable& functions);

// equals, equality of two values, is declared in engine/runtime/evaluation.h.

// if(x is T, a, b) on a variable x: `a` checked with x of type T, `b` with
// x of its type without T (or unchanged when nothing remains), the result
// the branches' common type. None for any other call.
std::optional<Type> check_narrowing_if(const syntax::Call& call, const CheckScope& scope);

}  // namespace zelk::eval
