// Limits of the table builder.
#pragma once

#include <cstddef>

namespace zelk::table_workbench {

// Whole numbers of at most this many digits always lie in the 64-bit range,
// so a cell of them is read without an overflow test; longer ones take the
// text cast.
inline constexpr std::size_t kPlainIntDigits = 18;

}  // namespace zelk::table_workbench
