// Limits of the workspace's file list.
#pragma once

#include <cstddef>

namespace zelk::workspace {

// Files are listed at most this many folders below the root.
inline constexpr unsigned kWalkDepth = 4;

// Files one listing holds at most: past them the walk stops and the list
// ends with a note saying so. The list is made again after every run, and
// a sidebar of more files than this is no longer read anyway.
inline constexpr size_t kListedFiles = 10000;

}  // namespace zelk::workspace
