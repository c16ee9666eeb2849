// Complex: a complex number with decimal parts.
#pragma once

#include "engine/values/decimal.h"

namespace zelk::values {

struct Complex {
  Decimal real;
  Decimal imag;
};

}  // namespace zelk::values
