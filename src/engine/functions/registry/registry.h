// The built-in function table and the two decimal constants, built once on
// first use and read-only afterwards.
#pragma once

#include "engine/runtime/function_spec.h"
#include "engine/runtime/function_table.h"
#include "engine/values/decimal.h"

namespace zelk::eval {

// builtin_functions(), the table of every built-in entry, is declared with
// the function table (engine/runtime/function_table.h) and defined here.

// pi and e to 28 decimal places.
const values::Decimal& pi_constant();
const values::Decimal& e_constant();

}  // namespace zelk::eval
