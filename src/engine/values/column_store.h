// ColumnStore: the cells of one table column, shared between tables.
//
// Values are immutable, so a table function that only rearranges columns
// (picks, drops or renames them) hands the same stores to its result instead
// of copying every cell. Writing goes through `mutable_cells()`, which clones
// the cells first when another table still shares them (copy on write), so a
// shared store never changes under its other owners.
//
// A store may also hold its cells in the compact form of TypedCells (a
// loaded table's columns, a computed number column): then size() and
// typed() answer without cells, and the cells are made once, the first time
// anything reads them, and kept beside the compact form. Readers that know
// the compact form (the number row expressions, row gathering) never make
// the cells at all.
//
// Included from collection.h, where Value is complete.
#ifndef ZELK_ENGINE_VALUES_COLUMN_STORE_H
#define ZELK_ENGINE_VALUES_COLUMN_STORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/values/typed_cells.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

// Counts, while one is put on a thread, the cells compact stores make there
// the first time a reader asks for them: a value's size a row, kept beside
// the compact form for as long as the store lives. A table function that
// reads a loaded table's columns as cells makes that much for each, and the
// watch (the runtime's CountedCells, one floor up) refuses it past what one
// value may hold before each column's cells are made.
class CellsWatch {
 public:
  // `bytes` of cells about to be made; throws to refuse them.
  virtual void making(uint64_t bytes) = 0;

 protected:
  CellsWatch() = default;
  ~CellsWatch() = default;
  CellsWatch(const CellsWatch&) = default;
  CellsWatch& operator=(const CellsWatch&) = default;
};

namespace detail {
extern constinit thread_local CellsWatch* t_cells_watch;
}  // namespace detail

// This thread's watch, or null.
inline CellsWatch*& cells_watch_slot() { return detail::t_cells_watch; }

class ColumnStore {
 public:
  using Cells = std::vector<Value>;

  // No cells; every empty store shares one list, so this allocates nothing.
  ColumnStore() : body_(empty_body()) {}
  // Takes the cells over.
  ColumnStore(Cells cells) : body_(std::make_shared<Body>(std::move(cells))) {}  // NOLINT: implicit on purpose
  ColumnStore(std::initializer_list<Value> cells) : ColumnStore(Cells(cells)) {}
  // Holds the cells in their compact form.
  explicit ColumnStore(TypedCells typed) : body_(std::make_shared<Body>(std::move(typed))) {}

  const Cells& cells() const {
    if (!body_->ready.load(std::memory_order_acquire)) body_->fill();
    return body_->cells;
  }
  // The compact form, or null when the store holds plain cells.
  const TypedCells* typed() const { return body_->typed ? &*body_->typed : nullptr; }
  // Read access reads like the list itself.
  operator const Cells&() const { return cells(); }  // NOLINT: implicit on purpose
  size_t size() const { return body_->typed ? body_->typed->size() : body_->cells.size(); }
  bool empty() const { return size() == 0; }
  const Value& operator[](size_t row) const { return cells()[row]; }
  // One row's value, without making the cells of a compact store: for
  // readers of a few rows (a page of the grid).
  Value value_at(size_t row) const {
    if (body_->ready.load(std::memory_order_acquire)) return body_->cells[row];
    return body_->typed->at(row);
  }
  // Appends the store's values to `out`: from the compact form, value by
  // value, while no reader made the cells, which this does not make either.
  void append_values_to(Cells& out) const;
  const Value& front() const { return cells().front(); }
  const Value& back() const { return cells().back(); }
  Cells::const_iterator begin() const { return cells().begin(); }
  Cells::const_iterator end() const { return cells().end(); }

  // The cells for writing, cloned first when another store shares them
  // (a shared compact store's are made for the clone alone).
  Cells& mutable_cells() {
    if (body_.use_count() != 1) {
      body_ = std::make_shared<Body>(cells_copy());
    } else {
      cells();
      body_->typed.reset();  // about to differ from the cells
    }
    return body_->cells;
  }
  // The cells as a list of one's own: moved out when this store is their
  // only owner (leaving it empty), copied otherwise.
  Cells take() {
    if (body_.use_count() != 1) return cells_copy();
    cells();
    Cells out = std::move(body_->cells);
    body_ = empty_body();
    return out;
  }
  // A copy of the cells: made from the compact form while no reader made
  // them, without making them for this store.
  Cells cells_copy() const {
    if (body_->ready.load(std::memory_order_acquire)) return copied(body_->cells);
    return body_->made_cells();
  }
  // The given rows, in the given order, as a store (this very store when
  // the rows are all of its rows in order); kNoRow gives a blank. In the
  // compact form when this store has one.
  static constexpr size_t kNoRow = static_cast<size_t>(-1);
  ColumnStore gather(std::span<const size_t> rows) const;
  // Rows begin..end-1, and every row but `row`: as gather() picks them, so
  // a compact store's pick stays compact.
  ColumnStore slice(size_t begin, size_t end) const;
  ColumnStore without_row(size_t row) const;

  // What the store holds in memory, near enough to bound a store of tables
  // by: its compact form, the cells made of it or given, and their texts
  // (a text many cells share counted for each).
  size_t held_bytes() const;
  // The bytes the store counts for against a value's bound (value_bytes.h): its compact form, and the
  // cells made from it once something read them; or its plain cells.
  uint64_t counted_bytes() const;
  // The bytes gather() of `rows` rows makes: in the compact form when this
  // store has one. `missing`: some of the rows may be kNoRow.
  ByteCount gathered_bytes(ByteCount rows, bool missing) const {
    if (const TypedCells* compact = typed()) return compact->gathered_bytes(rows, missing);
    return cell_bytes(rows);
  }

  // Whether both stores hold the very same cells (not merely equal ones).
  bool shares_cells_with(const ColumnStore& other) const { return body_ == other.body_; }

 private:
  struct Body {
    explicit Body(Cells c) : ready(true), cells(std::move(c)) {}
    explicit Body(TypedCells t) : typed(std::move(t)), ready(false) {}
    // Makes the cells from the compact form, once, whichever thread asks first.
    void fill();
    // Cells made from the compact form, told to the thread's CellsWatch first.
    Cells made_cells() const;

    std::optional<TypedCells> typed;
    std::atomic<bool> ready;
    std::mutex filling;
    Cells cells;
  };

  // A copy of the cells, polling as it goes (work_poll.h): a column of
  // millions takes a while to copy.
  static Cells copied(const Cells& cells) {
    Cells copy;
    append_polled(copy, cells);
    return copy;
  }

  static const std::shared_ptr<Body>& empty_body() {
    static const std::shared_ptr<Body> empty = std::make_shared<Body>(Cells{});
    return empty;
  }

  std::shared_ptr<Body> body_;
};

}  // namespace zelk::values

#endif  // ZELK_ENGINE_VALUES_COLUMN_STORE_H
