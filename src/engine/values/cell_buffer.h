// Room for the cells of a large column, made up front.
//
// A column of a million cells is 32 MB of fresh memory, and the first write
// to each 4 KiB page of it is a page fault; on a virtual machine those
// faults cost more than computing the cells. Lists of cells at least
// kLargeCellBytes long therefore ask the system for 2 MiB pages, as array
// libraries do for their large buffers; where it offers none, nothing
// changes.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/values/value.h"

namespace zelk::values {

// From this many bytes a list of cells asks for large pages.
inline constexpr size_t kLargeCellBytes = size_t{4} << 20;

// Reserves room for `count` cells in `cells` (which should be empty, so that
// the room is fresh), on large pages when the list is large.
void reserve_cells(std::vector<Value>& cells, size_t count);

}  // namespace zelk::values
