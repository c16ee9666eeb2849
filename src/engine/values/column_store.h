// ColumnStore: the cells of one table column, shared between tables.
//
// Values are immutable, so a table function that only rearranges columns
// (picks, drops or renames them) hands the same stores to its result instead
// of copying every cell. Writing goes through `mutable_cells()`, which clones
// the cells first when another table still shares them (copy on write), so a
// shared store never changes under its other owners.
//
// Included from collection.h, where Value is complete.
#ifndef ZELK_ENGINE_VALUES_COLUMN_STORE_H
#define ZELK_ENGINE_VALUES_COLUMN_STORE_H

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace zelk::values {

class ColumnStore {
 public:
  using Cells = std::vector<Value>;

  // No cells; every empty store shares one list, so this allocates nothing.
  ColumnStore() : cells_(empty_cells()) {}
  // Takes the cells over.
  ColumnStore(Cells cells) : cells_(std::make_shared<Cells>(std::move(cells))) {}  // NOLINT: implicit on purpose
  ColumnStore(std::initializer_list<Value> cells) : ColumnStore(Cells(cells)) {}

  const Cells& cells() const { return *cells_; }
  // Read access reads like the list itself.
  operator const Cells&() const { return *cells_; }  // NOLINT: implicit on purpose
  size_t size() const { return cells_->size(); }
  bool empty() const { return cells_->empty(); }
  const Value& operator[](size_t row) const { return (*cells_)[row]; }
  const Value& front() const { return cells_->front(); }
  const Value& back() const { return cells_->back(); }
  Cells::const_iterator begin() const { return cells_->begin(); }
  Cells::const_iterator end() const { return cells_->end(); }

  // The cells for writing, cloned first when another store shares them.
  Cells& mutable_cells() {
    if (cells_.use_count() != 1) cells_ = std::make_shared<Cells>(*cells_);
    return *cells_;
  }
  // The cells as a list of one's own: moved out when this store is their
  // only owner (leaving it empty), copied otherwise.
  Cells take() {
    if (cells_.use_count() != 1) return *cells_;
    Cells out = std::move(*cells_);
    cells_ = empty_cells();
    return out;
  }

  // Whether both stores hold the very same cells (not merely equal ones).
  bool shares_cells_with(const ColumnStore& other) const { return cells_ == other.cells_; }

 private:
  static const std::shared_ptr<Cells>& empty_cells() {
    static const std::shared_ptr<Cells> empty = std::make_shared<Cells>();
    return empty;
  }

  std::shared_ptr<Cells> cells_;
};

}  // namespace zelk::values

#endif  // ZELK_ENGINE_VALUES_COLUMN_STORE_H
