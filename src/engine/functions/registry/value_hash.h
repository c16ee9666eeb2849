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

// A table's key columns read for matching rows: the hashes and equality of
// row_key_hashes and row_keys_equal, from the compact form of a column
// where it has one, without making its cells. Text codes are hashed through
// one hash per distinct text and compared as codes; int and date words and
// decimal mantissas are hashed and compared as they are. A plain column is
// read cell by cell as before. It refers to the table's columns, which must
// outlive it.
class KeyColumns {
 public:
  KeyColumns(const values::Table& table, std::span<const size_t> columns);

  size_t rows() const { return rows_; }
  // row_key_hashes(table, columns), a column at a time.
  std::vector<size_t> hashes() const;
  // row_key_hash of one row.
  size_t hash(size_t row) const;
  // When every key column is compact text and their codes combine into
  // few enough numbers (at most the rows, or kFewKeys), how many numbers
  // they combine into; 0 otherwise. Then `key_number(row)`, below that
  // count, is equal for two rows of this table exactly when their keys are:
  // a column's distinct texts have a code each, a blank one more.
  size_t key_numbers() const { return key_numbers_; }
  size_t key_number(size_t row) const {
    size_t number = 0;
    for (const Column& column : columns_) {
      const values::TypedCells& typed = *column.typed;
      number = number * (typed.dictionary().size() + 1) + (typed.is_blank(row) ? 0 : size_t{typed.codes()[row]} + 1);
    }
    return number;
  }
  static constexpr size_t kFewKeys = size_t{1} << 16;
  // Whether any key cell of the row is blank.
  bool any_blank(size_t row) const;
  // row_keys_equal of this row and the other key columns' row.
  bool same(size_t row, const KeyColumns& other, size_t other_row) const;
  // The cell of the row in the i-th key column (for messages).
  values::Value value(size_t i, size_t row) const;

 private:
  struct Column {
    const values::TypedCells* typed = nullptr;  // null: plain cells
    const values::Value* cells = nullptr;
    std::vector<size_t> code_hashes;  // a compact text column's hash of each distinct text
  };
  static bool same_cell(const Column& a, size_t i, const Column& b, size_t j);
  static size_t cell_hash(const Column& column, size_t row);

  std::vector<Column> columns_;
  size_t rows_ = 0;
  size_t key_numbers_ = 0;
};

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
