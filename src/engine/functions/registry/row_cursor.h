// RowCursor: one row map that walks the rows of a table, for the row
// expressions that run once per row (filter, set_column, extend).
//
// The keys are resolved once; moving to a row copies only that row's cells
// into the map's slots, so the per-row path allocates nothing. What an
// expression keeps of its row map (a closure) is a copy, so reusing the map
// for the next row changes nothing already evaluated.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/row_map.h"
#include "engine/values/collection.h"

namespace zelk::eval {

class RowCursor {
 public:
  // (key, the column it reads, a cell per row); a later binding of a key
  // replaces an earlier one. The stores must outlive the cursor. A store
  // in compact form gives each row its value from that form: the per-row
  // pass makes no cells of the columns it reads.
  using Binding = std::pair<std::string, const values::ColumnStore*>;

  explicit RowCursor(const std::vector<Binding>& bindings);

  // The table's columns under their lower-cased names, as row_dicts keys
  // them (when two names lower-case alike, the later column wins).
  static std::vector<Binding> columns_of(const values::Table& table);

  // The map holding the row's cells.
  const RowMap& at(size_t row) {
    for (size_t s = 0; s < sources_.size(); ++s) map_.mutable_cell(s) = sources_[s]->value_at(row);
    return map_;
  }
  // The column a key reads, or null.
  const values::ColumnStore* column(std::string_view key) const;

 private:
  RowMap map_;
  std::vector<const values::ColumnStore*> sources_;
};

}  // namespace zelk::eval
