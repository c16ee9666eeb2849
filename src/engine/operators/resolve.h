// Operator resolution: the result type and the kernel of an operator for the
// types of its operands. An exact rule wins; otherwise the arithmetic
// operators lift over columns, arrays and matrices, level by level. "@" goes
// to the matrix product only. Nothing means the operator is not defined for
// those types; each caller words its own message.
//
// The same call serves the checker (which reads the type) and the evaluator
// (which runs the kernel). A lifted kernel resolves its element kernel once,
// so a caller that applies it to a whole column pays for one lookup.
#pragma once

#include <optional>
#include <string_view>

#include "engine/operators/kernel.h"

namespace zelk::ops {

struct BinaryResolution {
  Type result;
  BinaryKernel kernel;
};

struct UnaryResolution {
  Type result;
  UnaryKernel kernel;
};

std::optional<BinaryResolution> resolve_binary(std::string_view op, const Type& left, const Type& right);
std::optional<UnaryResolution> resolve_unary(std::string_view op, const Type& operand);

// Whether an operator lifts over collections when no exact rule exists.
bool lifts_binary(std::string_view op);
bool lifts_unary(std::string_view op);

}  // namespace zelk::ops
