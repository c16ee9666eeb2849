// The linalg module: vectors and matrices over exact fractions where it can
// and decimals where it must. Native only: the registry row of "linalg"
// names `members`.
#pragma once

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::linalg {

// The 18 members, built afresh on each call, in declaration order: dot,
// cross, norm, normalize, distance, angle, project, identity, transpose,
// determinant, inverse, solve, trace, rank, row, col, reshape, flatten.
Members members();

}  // namespace zelk::stdlib::linalg
