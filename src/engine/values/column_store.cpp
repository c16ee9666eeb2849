// Making a store's cells from its compact form, and picking rows of a store.
#include "engine/values/collection.h"

#include "engine/values/cell_buffer.h"

namespace zelk::values {

namespace {

// How far ahead of the row it copies a gather asks for the next rows' cells:
// the picked rows of a large column come from memory, not from the cache.
constexpr size_t kGatherAhead = 48;

// True only for 0, 1, 2 and so on up to length - 1. A repeated, missing or kNoRow entry fails at
// its position, so gather() may then share the store instead of copying.
bool whole_column(std::span<const size_t> rows, size_t length) {
  if (rows.size() != length) return false;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] != i) return false;
  return true;
}

}  // namespace

namespace detail {

// One pointer a thread: a watch sees only the cells made on the thread it was put on.
constinit thread_local CellsWatch* t_cells_watch = nullptr;

}  // namespace detail

void ColumnStore::Body::fill() {
  const std::lock_guard<std::mutex> lock(filling);
  // Another thread may have made the cells while this one waited for the lock. The mutex already
  // orders the two, so a relaxed load is enough.
  if (ready.load(std::memory_order_relaxed)) return;
  // If this throws, for instance because the watch refuses, ready stays false and a later reader
  // tries again.
  cells = made_cells();
  // Set last: the release pairs with the acquire load in cells(), so a reader that sees true also
  // sees the finished list.
  ready.store(true, std::memory_order_release);
}

ColumnStore::Cells ColumnStore::Body::made_cells() const {
  // Told before anything is allocated, so a refusal costs no memory.
  if (CellsWatch* watch = cells_watch_slot()) watch->making(static_cast<uint64_t>(cell_bytes(typed->size())));
  return typed->cells();
}

size_t ColumnStore::held_bytes() const {
  size_t bytes = sizeof(Body) + (body_->typed ? body_->typed->held_bytes() : 0);
  // The list may be looked at only once ready is seen true, as another thread could be filling it.
  if (body_->ready.load(std::memory_order_acquire)) bytes += cells_held_bytes(body_->cells);
  return bytes;
}

uint64_t ColumnStore::counted_bytes() const {
  const bool made = body_->ready.load(std::memory_order_acquire);
  const ByteCount compact = body_->typed ? body_->typed->counted_bytes() : 0;
  // A plain store is ready from construction, so it counts its cells and no compact part.
  return static_cast<uint64_t>(compact + (made ? cell_bytes(body_->cells.size()) : 0));
}

ColumnStore ColumnStore::gather(std::span<const size_t> rows) const {
  if (whole_column(rows, size())) return *this;
  // Asked before cells(), which would make the full list of a compact store.
  if (const TypedCells* compact = typed()) return ColumnStore(compact->gather(rows));
  const Value* from = cells().data();
  Cells out;
  reserve_cells(out, rows.size());
  const size_t count = rows.size();
  for_each_polled(count, [&](size_t i) {
    // The first test keeps the look-ahead inside rows; the second skips blanks, which have no cell
    // to fetch.
    if (i + kGatherAhead < count && rows[i + kGatherAhead] != kNoRow) __builtin_prefetch(from + rows[i + kGatherAhead]);
    if (rows[i] == kNoRow)
      out.emplace_back();
    else
      out.push_back(from[rows[i]]);
  });
  return ColumnStore(std::move(out));
}

void ColumnStore::append_values_to(Cells& out) const {
  if (body_->ready.load(std::memory_order_acquire)) return append_polled(out, body_->cells);
  // A store that is not ready was built from a compact form, so typed is set here.
  const TypedCells& compact = *body_->typed;
  for_each_polled(compact.size(), [&](size_t row) { out.push_back(compact.at(row)); });
}

// Needs begin <= end <= size(), since the length is an unsigned difference.
ColumnStore ColumnStore::slice(size_t begin, size_t end) const {
  if (begin == 0 && end == size()) return *this;
  if (const TypedCells* compact = typed()) return ColumnStore(compact->slice(begin, end));
  const std::span<const Value> from(cells());
  Cells out;
  reserve_cells(out, end - begin);
  append_polled(out, from.subspan(begin, end - begin));
  return ColumnStore(std::move(out));
}

// The row must exist: the reserved size is one less than the current one. For the last row the
// second append is empty.
ColumnStore ColumnStore::without_row(size_t row) const {
  if (const TypedCells* compact = typed()) return ColumnStore(compact->without_row(row));
  const std::span<const Value> from(cells());
  Cells out;
  reserve_cells(out, from.size() - 1);
  append_polled(out, from.first(row));
  append_polled(out, from.subspan(row + 1));
  return ColumnStore(std::move(out));
}

}  // namespace zelk::values
