// Limits of the workspace's answers to the page.
#pragma once

#include <cstddef>

namespace zelk::workspace {

// The cell texts of one "rows" answer come to at most this many bytes,
// counting every cell that shows a shared text as its own copy; cells past
// it are cut (values::display::TextBudget). A page of 200 rows of ordinary
// cells takes a few hundred kilobytes; a workbook whose every cell names
// one long text would otherwise answer gigabytes for that page.
inline constexpr std::size_t kRowsTextBytes = 16 * 1024 * 1024;

}  // namespace zelk::workspace
