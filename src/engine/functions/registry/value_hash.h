// Hashing values for the table functions that match cells.
//
// Two pairs of hash and equality, each computed from the values themselves
// so that matching a row costs no key text:
// - by key: equal exactly when the value_key texts are equal (an int and an
//   equal decimal differ, 1.5 and 1.50 match, a duration's display unit takes
//   no part). Joins, set operations, distinct, partitions and the grouping of
//   summarize and pivot match cells this way.
// - by value: equal exactly when Value::eq is (groupby).
// Both also come for a row's cells in chosen columns, between two tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/values/value.h"

namespace zelk::eval {

// Hash and equality agreeing with value_key.
size_t key_hash(const values::Value& value);
bool key_equal(const values::Value& a, const values::Value& b);

// Hash and equality agreeing with Value::eq.
size_t value_hash(const values::Value& value);
bool value_equal(const values::Value& a, const values::Value& b);

struct KeyHash {
  size_t operator()(const values::Value& v) const { return key_hash(v); }
};
struct KeyEqual {
  bool operator()(const values::Value& a, const values::Value& b) const { return key_equal(a, b); }
};
struct ValueHash {
  size_t operator()(const values::Value& v) const { return value_hash(v); }
};
struct ValueEqual {
  bool operator()(const values::Value& a, const values::Value& b) const { return value_equal(a, b); }
};

// One row of a table seen through chosen columns, in their order. It refers
// to the table, which must outlive it; two rows compare column by column, so
// they must be seen through as many columns.
struct RowRef {
  const values::Table* table = nullptr;
  std::span<const size_t> columns;
  size_t row = 0;
};

// The row's cells matched by key (row_key agreement) or by value.
size_t row_key_hash(const RowRef& row);
bool row_keys_equal(const RowRef& a, const RowRef& b);
// row_key_hash of every row of the table through `columns`, computed a
// column at a time.
std::vector<size_t> row_key_hashes(const values::Table& table, std::span<const size_t> columns);
size_t row_value_hash(const RowRef& row);
bool row_values_equal(const RowRef& a, const RowRef& b);

struct RowKeyHash {
  size_t operator()(const RowRef& r) const { return row_key_hash(r); }
};
struct RowKeyEqual {
  bool operator()(const RowRef& a, const RowRef& b) const { return row_keys_equal(a, b); }
};
struct RowValueHash {
  size_t operator()(const RowRef& r) const { return row_value_hash(r); }
};
struct RowValueEqual {
  bool operator()(const RowRef& a, const RowRef& b) const { return row_values_equal(a, b); }
};

}  // namespace zelk::eval
