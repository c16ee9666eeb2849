// The rows of durations, dates and times live beside their kernels; until
// those kernels exist the group is empty.
#include "engine/operators/rule_table.h"

namespace zelk::ops {

std::vector<BinaryRow> duration_rows() { return {}; }

}  // namespace zelk::ops
