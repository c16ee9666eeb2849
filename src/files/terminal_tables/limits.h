// Limits of the tables print writes.
#pragma once

#include <cstddef>

namespace zelk::cli_style {

// The cell texts of one printed table come to at most this many bytes,
// every cell that shows a shared text counted as its own copy, and so do
// the spaces that pad the cells to their columns' widths (one wide cell
// pads every row of its column). Past it, texts are cut with the cut mark
// and the widest columns narrowed; a table of a few kilobytes (a sheet whose
// every cell names one long text) would otherwise print gigabytes.
inline constexpr std::size_t kPrintedTableBytes = 64 * 1024 * 1024;

// A printed table is written out in pieces of this many bytes and the line
// that passes them.
inline constexpr std::size_t kPieceBytes = 64 * 1024;

// The texts of a printed table's cells in its first rows, at most this many
// cells, are kept from the pass that measures the columns for the one that
// writes the lines (a table of a few thousand rows is formatted once); the
// other rows' texts are made again as their lines are written, so a table
// of millions of rows keeps no list of its cells.
inline constexpr std::size_t kKeptCells = std::size_t{1} << 20;

// Narrowing stops at this many terminal columns: a table too tall for the
// budget at this width is printed at this width.
inline constexpr std::size_t kNarrowestColumn = 8;

}  // namespace zelk::cli_style
