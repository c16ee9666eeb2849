// The row order of a table sort, from each key's value per row.
//
// Every key column of one kind (all texts, all ints, all decimals, ...)
// is ranked once: each row gets the dense rank of its value, blanks one past
// the last. The ranks of all keys fold into one integer per row, so the rows
// sort as compact (code, row) records with no value read while merging.
// Keys that mix kinds, or whose ranks do not fit one 64-bit code, sort with
// the per-pair comparator instead; both give the same order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/values/value.h"

namespace zelk::eval {

struct SortKey {
  std::span<const values::Value> cells;  // one per row
  bool descending = false;
};

// The rows 0..n-1 in sorted order: key by key, each ascending or descending
// by compare_values, blanks last in either direction, pairs without an order
// kept as they are, ties in input order.
std::vector<size_t> sorted_rows(std::span<const SortKey> keys, size_t n);

}  // namespace zelk::eval
