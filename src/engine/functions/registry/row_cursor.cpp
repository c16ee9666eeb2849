// The row cursor's keys and sources.
#include "engine/functions/registry/row_cursor.h"

#include <memory>

namespace zelk::eval {

// Gives each distinct key one slot, shared by map_ and sources_, so at() can refill the map by
// index alone and column() can find a store from its key.
RowCursor::RowCursor(const std::vector<Binding>& bindings) {
  std::vector<std::string> names;
  names.reserve(bindings.size());
  for (const auto& [key, cells] : bindings) names.push_back(key);
  auto keys = std::make_shared<const RowKeys>(std::move(names));
  sources_.assign(keys->size(), nullptr);
  // Runs in binding order, so a repeated key's slot ends up with its last store.
  for (const auto& [key, cells] : bindings) sources_[*keys->slot(key)] = cells;
  // Counts sources_ rather than keys, which is moved from in this same call.
  map_ = RowMap(std::move(keys), std::vector<Value>(sources_.size()));
}

std::vector<RowCursor::Binding> RowCursor::columns_of(const values::Table& table) {
  std::vector<Binding> bindings;
  bindings.reserve(table.schema.size());
  for (size_t c = 0; c < table.schema.size(); ++c)
    bindings.emplace_back(row_key(table.schema[c].first), &table.columns[c]);
  return bindings;
}

const values::ColumnStore* RowCursor::column(std::string_view key) const {
  const auto slot = map_.keys()->slot(key);
  return slot ? sources_[*slot] : nullptr;
}

}  // namespace zelk::eval
