// The finance members' bodies, which members.cpp lists in declaration
// order, and the argument readers they share. A body may rely on the kinds
// its member's check let through; the readers' fallbacks are unreachable.
#pragma once

#include <vector>

#include "engine/stdlib/checked_member.h"
#include "engine/values/value.h"

namespace zelk::stdlib::finance {

using Args = std::vector<values::Value>;

// A number argument as a double, through its decimal.
double float_of(const values::Value& v);

// Time value of money (time_value.cpp).
values::Value npv(Args& args);
values::Value fv(Args& args);
values::Value pv(Args& args);
values::Value pmt(Args& args);
values::Value ipmt(Args& args);
values::Value ppmt(Args& args);
values::Value cumipmt(Args& args);
values::Value cumprinc(Args& args);
values::Value nper(Args& args);
values::Value xnpv(Args& args);

// Rates of return (rate_solvers.cpp).
values::Value rate(Args& args);
values::Value irr(Args& args);
values::Value xirr(Args& args);
values::Value mirr(Args& args);

// Rate conversion and depreciation (depreciation.cpp).
values::Value effect(Args& args);
values::Value nominal(Args& args);
values::Value sln(Args& args);
values::Value syd(Args& args);
values::Value ddb(Args& args);
values::Value db(Args& args);

}  // namespace zelk::stdlib::finance
