// The math module's two shared helpers: the number test of its checks (and
// of the random module's) and the int array its members return.
#pragma once

#include <cstdint>
#include <span>

#include "engine/values/numbers.h"

namespace zelk::stdlib::math {

// The number test of the modules' checks and the int array their members
// return; defined with the values, where operator kernels use them too.
using values::int_array;
using values::is_number;

}  // namespace zelk::stdlib::math
