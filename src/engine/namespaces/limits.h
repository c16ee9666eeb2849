// Limits of the declaration pass and the module loader.
#pragma once

#include <cstddef>

namespace zelk::eval {

// The longest project module text that is loaded, in bytes.
inline constexpr size_t kMaxModuleBytes = 65536;

// Dangling symbolic links followed while resolving a path that does not
// exist (yet) before it counts as unresolvable: the kernel's own limit on
// the links of one path.
inline constexpr int kMaxPathLinks = 40;

}  // namespace zelk::eval
