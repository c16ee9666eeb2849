// The bodies of the text built-ins (text.cpp registers them): each takes the
// evaluated arguments, already counted by the checker, and gives the result
// or throws the call's error without a position.
#pragma once

#include <vector>

#include "engine/values/value.h"

namespace zelk::eval::text {

using values::Value;

// Case.
Value upper_impl(std::vector<Value>& args);
Value lower_impl(std::vector<Value>& args);
Value title_impl(std::vector<Value>& args);
Value capitalize_impl(std::vector<Value>& args);

// Slicing and length, counted in characters from 0.
Value left_impl(std::vector<Value>& args);
Value right_impl(std::vector<Value>& args);
Value mid_impl(std::vector<Value>& args);
Value len_impl(std::vector<Value>& args);

// Joining and splitting.
Value concat_impl(std::vector<Value>& args);
Value split_impl(std::vector<Value>& args);

// Tests.
Value contains_impl(std::vector<Value>& args);
Value starts_with_impl(std::vector<Value>& args);
Value ends_with_impl(std::vector<Value>& args);

// Editing.
Value replace_impl(std::vector<Value>& args);
Value trim_impl(std::vector<Value>& args);
Value pad_left_impl(std::vector<Value>& args);
Value pad_right_impl(std::vector<Value>& args);

}  // namespace zelk::eval::text
