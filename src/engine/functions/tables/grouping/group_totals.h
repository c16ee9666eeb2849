// GroupTotals: sum and avg of a column's number cells for every group at
// once, in one pass over the column by group number, without splitting the
// cells into per-group lists.
//
// Ints add in 64 bits with overflow detection; decimals (and the ints among
// them) add as scaled 128-bit integers at the running scale, the larger of
// the scales met so far, which is the scale the decimal sum would have. As
// long as every running total stays well inside the decimal range no
// addition rounds, so the total is exactly the one sum_values and
// avg_values reach cell by cell. A group this cannot promise (an overflow, a
// total near the range's end, a cell that is no plain number, no value at
// all) has no fast result: the caller runs the built-in's own body on that
// group's cells, which gives the same value or the same error as always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/values/collection.h"

namespace zelk::eval {

class GroupTotals {
 public:
  // A group number that adds its row to no group.
  static constexpr size_t kNoGroup = static_cast<size_t>(-1);

  // The kinds of cells a group holds.
  static constexpr uint8_t kInts = 1;
  static constexpr uint8_t kDecimals = 2;
  static constexpr uint8_t kBlanks = 4;

  // Reads cells[r] into group group_of[r] (skipped when kNoGroup), in row
  // order, for `groups` groups; with no group numbers every cell is group
  // 0's.
  GroupTotals(std::span<const values::Value> cells, std::span<const size_t> group_of, size_t groups);
  // The same over a table column, read in its compact form when it has one
  // (its words, without making its cells).
  static GroupTotals of_column(const values::ColumnStore& column, std::span<const size_t> group_of, size_t groups);

  // What sum_values and avg_values give over the group's cells, or none
  // when the group needs their own bodies.
  std::optional<values::Value> sum(size_t group) const;
  std::optional<values::Value> avg(size_t group) const;

  // The kinds met in the group (kInts, kDecimals, kBlanks), for callers that
  // check the cells against a type; meaningful when the group has a result.
  uint8_t kinds(size_t group) const { return totals_[group].kinds; }

 private:
  struct Total {
    values::i128 scaled = 0;  // the running total at `scale`, once a decimal is met
    int64_t ints = 0;         // the running total while only ints are met
    int64_t count = 0;        // the numbers met
    uint8_t scale = 0;
    uint8_t kinds = 0;
    bool exact_only = false;  // the group needs the built-in's body
  };

  explicit GroupTotals(size_t groups) : totals_(groups) {}
  void add_cells(std::span<const values::Value> cells, std::span<const size_t> group_of);
  void add_column(const values::ColumnStore& column, std::span<const size_t> group_of);
  static void add(Total& total, const values::Value& cell);
  // A decimal mantissa at `scale`, the total turning decimal at the first.
  static void add_decimal(Total& total, values::i128 mantissa, unsigned scale);
  static void add_scaled(Total& total, values::i128 mantissa, unsigned scale);
  static std::optional<values::Decimal> decimal_total(const Total& total);

  std::vector<Total> totals_;
};

}  // namespace zelk::eval
