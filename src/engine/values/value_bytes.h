// How many bytes values hold, counted one way wherever a size is counted:
// a run budget spends what a made value holds of its own, and a built-in
// whose result can outgrow its arguments works out what that result will
// hold before it makes any of it (RunBudget::spend_value and
// RunBudget::refuse_oversized, one floor up, count with what is here).
//
// Sizes are shallow: a list of cells counts a value's size for each cell,
// not what a cell's text holds elsewhere. A table's column counts as its
// store holds it (ColumnStore::counted_bytes): a compact column by its words,
// codes, scales and blank bits (TypedCells::bytes), plain cells at a value's
// size each; a column that is about to be picked from another counts as the
// pick will hold it (ColumnStore::gathered_bytes). So a table of ten million
// loaded rows is the half-gigabyte it takes, not ten million rows of 32-byte
// cells.
//
// value.h defines Value and then includes this file (through collection.h,
// column_store.h and typed_cells.h); including this file first goes through
// value.h.
#include "engine/values/value.h"

#ifndef ZELK_ENGINE_VALUES_VALUE_BYTES_H
#define ZELK_ENGINE_VALUES_VALUE_BYTES_H

#include <cstdint>

namespace zelk::values {

// A size worked out ahead of making a value: wide enough that no sum or
// product of a few counts (rows, columns, occurrences, bytes) overflows.
using ByteCount = unsigned __int128;

// The bytes a list of `count` plain cells holds.
constexpr ByteCount cell_bytes(ByteCount count) { return count * sizeof(Value); }

}  // namespace zelk::values

#endif  // ZELK_ENGINE_VALUES_VALUE_BYTES_H
