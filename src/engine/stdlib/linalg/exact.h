// Elimination over fractions without a bound on the size of the numbers on
// the way: the rows are made whole (each times the least common multiple
// of its denominators) and reduced fraction-free (Bareiss), every entry a
// whole number as large as it needs to be, so only the answers themselves
// must fit in 64-bit parts. The elimination in 64-bit fractions comes
// first; this is where it goes when a step on the way overflowed.
#pragma once

#include <cstddef>

#include "engine/stdlib/linalg/kernels.h"

namespace zelk::stdlib::linalg {

// Gauss-Jordan over the first `columns` columns, as eliminate does, with
// the same rank and determinant (when asked for). When the rank is the
// number of rows and of columns, the rows come back reduced: the identity,
// then the carried elements solved (an inverse, a solution). Otherwise they
// are left as they were. Overflow ("The result is too large to
// represent.") only for a determinant or a solved element that does not fit.
Elimination<FractionField> eliminate_exactly(Rows<FractionField>& rows, size_t columns, Determinant determinant);

}  // namespace zelk::stdlib::linalg
