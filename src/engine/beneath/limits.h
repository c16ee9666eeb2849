// Limits of resolving a path beneath a folder.
#pragma once

namespace zelk::beneath {

// Symbolic links followed while resolving one path before giving up with
// ELOOP: the kernel's own limit on the links of a path.
inline constexpr int kMaxLinkHops = 40;

}  // namespace zelk::beneath
