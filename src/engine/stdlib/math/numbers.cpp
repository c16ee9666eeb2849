// Helpers the numeric modules share.
#include "engine/stdlib/math/numbers.h"

namespace zelk::stdlib::math {

// is_number and int_array are defined with the values (engine/values/numbers.cpp).

}  // namespace zelk::stdlib::math
