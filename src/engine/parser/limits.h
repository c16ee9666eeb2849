// The parser's limits, each bounding how deep the recursive descent may go.
#pragma once

#include <cstdint>

namespace zelk::syntax {

// Nested expression levels (operands of prefix operators and of the
// multiplication level, exponents, `not` operands, parentheses): 60 parse,
// the 61st fails with "The expression is nested too deeply.".
inline constexpr uint32_t kMaxNestingDepth = 60;

// Nested type annotations (function types, type parameters, table columns).
// Counted apart from expressions so deep but honest types still parse, and
// bounded so a pathological annotation fails instead of exhausting the stack.
inline constexpr uint32_t kMaxTypeNestingDepth = 1000;

}  // namespace zelk::syntax
