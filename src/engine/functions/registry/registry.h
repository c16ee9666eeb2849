// The built-in function table and the two decimal constants, built once on
// first use and read-only afterwards.
#pragma once

#include "engine/runtime/function_spec.h"
#include "engine/runtime/function_table.h"
#include "engine/values/decimal.h"

namespace zelk::eval {

// Every built-in entry keyed by its bare name. Built once (thread-safe);
// session tables start as copies of it, which share its entries.
const FunctionTable& builtin_functions();

// pi and e to 28 decimal places.
const values::Decimal& pi_constant();
const values::Decimal& e_constant();

}  // namespace zelk::eval
