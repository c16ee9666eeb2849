// The run-time bodies of the linalg members, by family: vectors.cpp,
// shapes.cpp and solvers.cpp. members.cpp lists them with their checks.
#pragma once

#include <vector>

#include "engine/stdlib/linalg/member.h"
#include "engine/values/value.h"

namespace zelk::stdlib::linalg::bodies {

using Args = std::vector<values::Value>;

// Vectors: exact where no decimal takes part (dot, cross, project), always
// in decimals where a square root is taken (norm, normalize, distance,
// angle).
values::Value dot(const Args& args, const Kinds& kinds);
values::Value cross(const Args& args, const Kinds& kinds);
values::Value norm(const Args& args, const Kinds& kinds);
values::Value normalize(const Args& args, const Kinds& kinds);
values::Value distance(const Args& args, const Kinds& kinds);
values::Value angle(const Args& args, const Kinds& kinds);
values::Value project(const Args& args, const Kinds& kinds);

// Shapes: values are moved about, never converted.
values::Value identity(const Args& args, const Kinds& kinds);
values::Value transpose(const Args& args, const Kinds& kinds);
values::Value row(const Args& args, const Kinds& kinds);
values::Value col(const Args& args, const Kinds& kinds);
values::Value flatten(const Args& args, const Kinds& kinds);
// reshape's body needs no kinds.
values::Value reshape(std::vector<values::Value>& args);

// Whole matrices, by elimination: an int matrix has an exact determinant,
// trace and rank, and a decimal inverse and solution.
values::Value determinant(const Args& args, const Kinds& kinds);
values::Value inverse(const Args& args, const Kinds& kinds);
values::Value solve(const Args& args, const Kinds& kinds);
values::Value trace(const Args& args, const Kinds& kinds);
values::Value rank(const Args& args, const Kinds& kinds);

}  // namespace zelk::stdlib::linalg::bodies
