// Dense group numbers for the rows of a table: one pass hashes each row's
// key cells once and gives the row the number of its group, groups numbered
// in the order their keys first appear (never the hash order). The
// aggregates then run over whole columns by these numbers.
//
// Keys match by key (value_key agreement: summarize, pivot) or by value
// (Value::eq: groupby). A single key column of ints or texts, the common
// case, is hashed and compared straight from the cells; any other cell, and
// every row of several key columns, goes through value_hash.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/values/value.h"

namespace zelk::eval {

enum class KeyMatch { ByKey, ByValue };

struct GroupIds {
  std::vector<size_t> of_row;     // each row's group
  std::vector<size_t> sizes;      // each group's number of rows
  std::vector<size_t> first_row;  // each group's first row

  size_t count() const { return sizes.size(); }
};

// Told the number of groups as they come, for a caller whose result grows
// with it: `told(count)` runs when the count reaches `at` and gives the
// count to be told at next. It may throw (a result refused as too large),
// which stops the grouping there, before the rest of the rows are hashed.
struct GroupCountWatch {
  size_t at = SIZE_MAX;
  std::function<size_t(size_t)> told;
};

// The groups of the rows by their cells in `key_columns`; with no key
// columns every row is in one group (none when there are no rows).
GroupIds group_ids(const values::Table& table, std::span<const size_t> key_columns, KeyMatch match,
                   GroupCountWatch* watch = nullptr);

// The rows in group order (group 0's rows in row order, then group 1's, ...)
// and where each group starts in it (one more start than there are groups).
struct GroupOrder {
  std::vector<size_t> rows;
  std::vector<size_t> starts;
};
GroupOrder group_order(const GroupIds& groups);

}  // namespace zelk::eval
