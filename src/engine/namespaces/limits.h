// Limits of the declaration pass and the module loader.
#pragma once

#include <cstddef>

namespace zelk::eval {

// The longest project module text that is loaded, in bytes.
inline constexpr size_t kMaxModuleBytes = 65536;

}  // namespace zelk::eval
