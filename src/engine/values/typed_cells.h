// TypedCells: a column's cells in a compact form, for columns whose cells
// are all of one plain kind or blank.
//
// A 32-byte cell per value is four times what an int, a date or a two-place
// decimal needs, and a loaded table is mostly such columns; a text column of
// a few hundred distinct labels repeats each label thousands of times. This
// form keeps ints and dates as 8-byte words, decimals as a 63-bit signed
// mantissa with its scale, texts as 4-byte codes into a list of the distinct
// texts, and blanks as a bit per row. `at(row)` and `cells()` give back the
// very values the form was made from.
//
// value.h defines Value and then includes this file (through collection.h
// and column_store.h); including this file first goes through value.h.
#include "engine/values/value.h"

#ifndef ZELK_ENGINE_VALUES_TYPED_CELLS_H
#define ZELK_ENGINE_VALUES_TYPED_CELLS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/values/value_bytes.h"
#include "engine/values/word_list.h"

namespace zelk::values {

class CellsBuilder;

class TypedCells {
 public:
  enum class Form : uint8_t { Int, Date, Decimal, Text };

  // An empty column of the form; CellsBuilder fills it.
  explicit TypedCells(Form form) : form_(form) {}

  Form form() const { return form_; }
  size_t size() const { return size_; }

  bool is_blank(size_t row) const {
    return (row >> 6) < blanks_.size() && ((blanks_[row >> 6] >> (row & 63)) & 1) != 0;
  }
  bool has_blanks() const { return !blanks_.empty(); }
  // How many rows are blank.
  size_t blank_count() const;
  // Int: the value; Date: days since 1970-01-01; Decimal: the signed
  // mantissa. Zero at a blank row. Not for Text.
  const int64_t* words() const { return words_.data(); }
  // A Decimal row's scale.
  uint8_t scale_at(size_t row) const { return scales_.empty() ? scale_ : scales_[row]; }
  // Whether the rows' scales differ (then each row keeps its own).
  bool mixed_scales() const { return !scales_.empty(); }
  // A Text row's code, an index into `dictionary()`; 0 at a blank row.
  const uint32_t* codes() const { return codes_.data(); }
  const std::vector<Value>& dictionary() const { return dictionary_; }

  // What the compact form holds in memory: its lists and its texts.
  size_t held_bytes() const;
  // The value at a row, as the cells it was made from held it.
  Value at(size_t row) const;
  // Every row's value.
  std::vector<Value> cells() const;
  // The given rows, in the given order, in the same form; a row past the
  // end (ColumnStore::kNoRow) gives a blank. A Text column picked onto
  // fewer rows than it has texts keeps only the texts those rows hold: what
  // works out a value a distinct text, sorts the texts or indexes them then
  // does no more for a few rows picked from many than for those rows.
  TypedCells gather(std::span<const size_t> rows) const;
  // Rows begin..end-1, as gather() picks them.
  TypedCells slice(size_t begin, size_t end) const;
  // Every row but `row`, as gather() picks them.
  TypedCells without_row(size_t row) const;
  // The bytes a compact column of `rows` rows holds: a word a row (a code
  // for Text), a scale a row where the scales differ (`scaled`), a bit a
  // row where some row is blank, and a value's size for each of `texts`
  // distinct texts.
  static ByteCount bytes(Form form, ByteCount rows, bool scaled, bool blanks, size_t texts);
  // bytes() of this column: what it counts for against a value's bound.
  ByteCount counted_bytes() const { return bytes(form_, size_, mixed_scales(), has_blanks(), dictionary_.size()); }
  // At most what gather() of `rows` rows holds (`missing`: some of them
  // past the end, blanks): no more texts than rows.
  ByteCount gathered_bytes(ByteCount rows, bool missing) const {
    const size_t texts = rows < dictionary_.size() ? static_cast<size_t>(rows) : dictionary_.size();
    return bytes(form_, rows, mixed_scales(), has_blanks() || missing, texts);
  }
  // One part of a column stacked by stacked(): a compact column's rows, or,
  // where `cells` is null, `blanks` blank rows.
  struct Part {
    const TypedCells* cells = nullptr;
    size_t blanks = 0;
  };
  // The parts one under another in one compact form (a Text column's texts
  // coded once however many parts hold them); none when the parts' columns
  // are not all of one form, or there are none.
  static std::optional<TypedCells> stacked(std::span<const Part> parts);
  // At most what stacked() of the parts holds; none where it gives none.
  static std::optional<ByteCount> stacked_bytes(std::span<const Part> parts);
  // A Text column of `rows` rows whose row r holds texts[r % texts.size()]
  // (a few labels in turn); equal texts share one code. `texts` are
  // non-blank texts, at least one.
  static TypedCells cycling_texts(std::span<const Value> texts, size_t rows);

  // Appenders.
  void push_blank();
  // Int, Date.
  void push_word(int64_t word) {
    words_.push_back(word);
    ++size_;
  }
  // Decimal.
  void push_decimal(int64_t mantissa, uint8_t scale) {
    if (scale != scale_ || !scale_set_ || !scales_.empty()) return push_scaled(mantissa, scale);
    words_.push_back(mantissa);
    ++size_;
  }

 private:
  friend class CellsBuilder;
  void mark_blank(size_t row);
  // A decimal whose scale is not simply the column's one scale.
  void push_scaled(int64_t mantissa, uint8_t scale);
  // `count` rows, the i-th being row `row_at(i)` of this column (past the
  // end: a blank), in the same form.
  template <class RowAt>
  TypedCells picked(size_t count, RowAt row_at) const;
  // Codes again, in the order the rows first hold them, only the texts of
  // `texts` that the non-blank rows' codes name.
  void code_held_texts(const std::vector<Value>& texts);
  // Text.
  void push_code(uint32_t code) {
    codes_.push_back(code);
    ++size_;
  }

  Form form_;
  size_t size_ = 0;
  // The lists grow without clearing: every slot added is written at once.
  WordList<int64_t> words_;
  WordList<uint8_t> scales_;  // empty while every row's scale is `scale_`
  uint8_t scale_ = 0;
  bool scale_set_ = false;       // whether `scale_` comes from a row yet
  WordList<uint32_t> codes_;
  std::vector<Value> dictionary_;
  std::vector<uint64_t> blanks_;  // a bit per row, up to the last blank row's word
};

// What a list of cells holds in memory: its slots and the texts they hold
// outside themselves (a text several cells share counted for each).
size_t cells_held_bytes(const std::vector<Value>& cells);

}  // namespace zelk::values

#endif  // ZELK_ENGINE_VALUES_TYPED_CELLS_H
