// The builders of the math module's members for ratios, division,
// rounding, allocation and products, and the small readers they share;
// members.cpp puts them in the table after the elementary and integer
// functions.
#pragma once

#include <optional>
#include <vector>

#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::math {

// arithmetic.cpp
ModuleMember divide_member();
ModuleMember round_to_member();
ModuleMember prod_member();
// ratios.cpp
ModuleMember approximate_member();
// simplify_ratio, ratio_text, parse_ratio and shares, in that order.
Members ratio_members();
// allocation.cpp
ModuleMember allocate_member();

// Whether a type is named currency, tonnage or percent (its parameters
// and flags aside).
bool is_quantity_type(const values::Type& type);
// Whether a type is an array or column of int or decimal.
bool is_number_list(const values::Type& type);
// The values of an array or column, in order; none for any other value
// (the checks leave no other kind).
const std::vector<values::Value>& elements(const values::Value& list);

}  // namespace zelk::stdlib::math
