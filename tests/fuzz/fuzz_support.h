// Checks shared by the fuzz targets: a broken property stops the run at once
// (libFuzzer keeps the input), and an engine refusal is an expected outcome.
#pragma once

#include "engine/error/error.h"

namespace zelk::fuzz {

inline void require(bool ok) {
  if (!ok) __builtin_trap();
}

// Runs `op`; an ExpressionError is a normal refusal, anything else escapes.
template <class F>
void refusal_is_engine_error(F&& op) {
  try {
    op();
  } catch (const values::ExpressionError&) {
  }
}

}  // namespace zelk::fuzz
