// The bodies of the text built-ins (text.cpp registers them): each takes the
// evaluated arguments, already counted by the checker, and gives the result
// or throws the call's error without a position. Each depends on its
// arguments alone, so the evaluator may call it on arguments it holds
// itself and the column path once per distinct argument
// (FunctionSpec::pure_body).
#pragma once

#include <span>

#include "engine/values/value.h"

namespace zelk::eval::text {

using values::Value;

// Case.
Value upper_impl(std::span<Value> args);
Value lower_impl(std::span<Value> args);
Value title_impl(std::span<Value> args);
Value capitalize_impl(std::span<Value> args);

// Slicing and length, counted in characters from 0.
Value left_impl(std::span<Value> args);
Value right_impl(std::span<Value> args);
Value mid_impl(std::span<Value> args);
Value len_impl(std::span<Value> args);

// Joining and splitting.
Value concat_impl(std::span<Value> args);
Value split_impl(std::span<Value> args);

// Tests.
Value contains_impl(std::span<Value> args);
Value starts_with_impl(std::span<Value> args);
Value ends_with_impl(std::span<Value> args);

// Editing.
Value replace_impl(std::span<Value> args);
Value trim_impl(std::span<Value> args);
Value pad_left_impl(std::span<Value> args);
Value pad_right_impl(std::span<Value> args);

}  // namespace zelk::eval::text
