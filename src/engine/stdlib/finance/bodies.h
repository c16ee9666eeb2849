// The finance members' bodies, which members.cpp lists in declaration
// order, and the argument readers they share. A body may rely on the kinds
// its member's check let through; the readers' fallbacks are unreachable.
#pragma once

#include <span>
#include <vector>

#include "engine/values/value.h"

namespace zelk::stdlib::finance {

using Args = std::vector<values::Value>;

// An int argument's value (0 for anything else).
inline int64_t int_of(const values::Value& v) { return v.is_int() ? v.as_int() : 0; }

// The elements of an array or the values of a column; nothing otherwise.
inline std::span<const values::Value> elements_of(const values::Value& v) {
  if (v.is(values::Kind::Array)) return v.as_array().values;
  if (v.is(values::Kind::Column)) return v.as_column().values;
  return {};
}

// A number argument as a double, through its decimal.
double float_of(const values::Value& v);

// Time value of money (time_value.cpp).
values::Value npv(Args args);
values::Value fv(Args args);
values::Value pv(Args args);
values::Value pmt(Args args);
values::Value ipmt(Args args);
values::Value ppmt(Args args);
values::Value cumipmt(Args args);
values::Value cumprinc(Args args);
values::Value nper(Args args);
values::Value xnpv(Args args);

// Rates of return (rate_solvers.cpp).
values::Value rate(Args args);
values::Value irr(Args args);
values::Value xirr(Args args);
values::Value mirr(Args args);

// Rate conversion and depreciation (depreciation.cpp).
values::Value effect(Args args);
values::Value nominal(Args args);
values::Value sln(Args args);
values::Value syd(Args args);
values::Value ddb(Args args);
values::Value db(Args args);

}  // namespace zelk::stdlib::finance
