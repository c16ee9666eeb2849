// Room for the cells of a large column, made up front.
//
// A column of a million cells is 32 MB of fresh memory, and the first write
// to each 4 KiB page of it is a page fault; on a virtual machine those
// faults cost more than computing the cells. Lists of cells at least
// kLargeCellBytes long therefore ask the system for 2 MiB pages, as array
// libraries do for their large buffers; where it offers none, nothing
// changes (word_list.h does the same for lists of plain words).
#pragma once

#include <cstddef>
#include <vector>

#include "engine/values/value.h"
#include "engine/values/word_list.h"

namespace zelk::values {

// From this many bytes a list of cells asks for large pages.
inline constexpr size_t kLargeCellBytes = kLargeListBytes;

// Reserves room for `count` cells in `cells` (which should be empty, so that
// the room is fresh), on large pages when the list is large.
void reserve_cells(std::vector<Value>& cells, size_t count);

// Freed memory kept for reuse. A table operation frees lists of cells as
// large as the ones the next operation asks for; handed back to the system
// and asked for again, every page of them is a fresh page fault (on a
// virtual machine dearer than the work on the cells). A program that runs
// scripts calls keep_freed_memory() once at start, before it starts any
// thread: from then on every thread allocates from the one process heap,
// and freed memory stays in it for the next list. Between runs it calls
// hand_back_freed_memory() so an idle program does not keep the peak of
// its last run. Elsewhere both do nothing.
void keep_freed_memory();
void hand_back_freed_memory();

}  // namespace zelk::values
