// Type tests (`is`) and equality: what the checker admits and what the
// evaluator answers.
#pragma once

#include <optional>

#include "engine/evaluator/environment.h"

namespace zelk::eval {

// Refuses a test that can never succeed: every member of the tested type
// must be a member of the subject's type.
void check_type_test(const Type& subject, const Type& tested, uint64_t position);

// Whether the value is of one of the tested type's members.
bool value_is(const Value& value, const Type& tested);

// The type of comparing two types for equality: boolean for two values of
// one enum type, else the "=" rule's result type, or none.
std::optional<Type> equality_type(const Type& a, const Type& b, const FunctionTable& functions);

// Equality of two values: enum values by type, variant, flag and ordinal,
// others by the "=" rule (a non-boolean answer counts as false); none when
// the pair has no rule. A kernel's error is thrown. `site` keys the operator
// cache (the comparing node).
std::optional<bool> equals(const Value& a, const Value& b, const void* site = nullptr);

}  // namespace zelk::eval
