// The math module: its functions written in the language (clamp, lerp,
// sign), stored as source text. Its native members join it later.
#pragma once

#include <string_view>

namespace zelk::stdlib::math {

// The module's source text, declared when a script imports "math".
std::string_view source();

}  // namespace zelk::stdlib::math
