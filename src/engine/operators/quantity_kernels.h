// Kernels of money, tonnage and percent arithmetic, and the one unit check
// that words every unit mismatch.
#pragma once

#include <optional>
#include <string_view>

#include "engine/error/error.h"
#include "engine/operators/kernel.h"

namespace zelk::ops {

// Nothing when the units are the same; otherwise the error to report for
// `verb` ("add", "subtract", "divide", "compare").
std::optional<values::ExpressionError> mismatched_units(std::string_view verb, const values::Unit& left,
                                                        const values::Unit& right);

// Each keeps the operand order of its signature: a commutative row swaps the
// operands back before the call.
Value quantity_add(const Value& a, const Value& b);           // same unit
Value quantity_subtract(const Value& a, const Value& b);      // same unit
Value quantity_scale(const Value& q, const Value& n);         // quantity * number
Value quantity_divide(const Value& q, const Value& n);        // quantity / number
Value quantity_ratio(const Value& a, const Value& b);         // quantity / quantity: a decimal
Value percent_apply_number(const Value& n, const Value& p);   // number * percent: a decimal
Value percent_apply_quantity(const Value& q, const Value& p); // quantity * percent
Value percent_times_percent(const Value& a, const Value& b);
Value currency_times_tonnage(const Value& c, const Value& t);

}  // namespace zelk::ops
