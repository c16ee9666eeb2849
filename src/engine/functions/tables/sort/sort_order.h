// The row order of a table sort, from each key's value per row.
//
// Every key column of one kind (all texts, all ints, all dates, all
// decimals, ...) is ranked once: each row gets a rank that follows its
// value's order, blanks one past the last. Ints, dates and decimals that fit
// 64 bits at their largest scale rank by their distance from the smallest
// value, with no sort; texts and the other kinds take dense ranks. The ranks
// of all keys fold into one integer per row, which a radix sort orders with
// the row number packed below it, so no value is read while ordering. Keys
// that mix kinds, or whose ranks do not fit one 64-bit code even when dense,
// sort with the per-pair comparator instead; every way gives the same order.
// A compact table column (int, date, decimal or text codes) is ranked from
// its words and codes, in the same order its cells would give.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/values/collection.h"

namespace zelk::eval {

struct SortKey {
  std::span<const values::Value> cells;  // one per row
  bool descending = false;
  // Instead of `cells`: a table column, ranked from its compact form when
  // it has one, so its cells need not be made.
  const values::ColumnStore* column = nullptr;
};

// The rows 0..n-1 in sorted order: key by key, each ascending or descending
// by compare_values, blanks last in either direction, pairs without an order
// kept as they are, ties in input order.
std::vector<size_t> sorted_rows(std::span<const SortKey> keys, size_t n);

}  // namespace zelk::eval
