// CellsBuilder: a column's cells appended row by row, kept in the compact
// form of TypedCells while every cell so far has a place in one, so a loaded
// column never exists as 32-byte cells unless it must. The first cell that
// does not fit (another kind, a wide decimal, one distinct text too many)
// turns what is built into plain cells, and the rest follow as cells.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/values/collection.h"

namespace zelk::values {

class CellsBuilder {
 public:
  // `expected_rows` sizes the lists, and bounds how many distinct texts a
  // text column codes before it is kept as cells instead.
  explicit CellsBuilder(size_t expected_rows = 0);

  // Inline for the cells a load mostly meets: a number or date that fits
  // the column's form.
  void push(Value cell) {
    if (mode_ == Mode::Cells) return cells_.push_back(std::move(cell));
    if (mode_ != Mode::Compact || !append_fitting(cell)) push_other(std::move(cell));
  }
  // push(Value::text(text)), without making the value when the text is
  // already coded.
  void push_text(std::string_view text);
  // push(Value::integer(v)) and push(the decimal mantissa / 10^scale),
  // without making the value while the column is compact; `scale` is at
  // most Decimal::kMaxScale.
  void push_int(int64_t v) {
    if (holds(TypedCells::Form::Int)) return typed_->push_word(v);
    push(Value::integer(v));
  }
  void push_decimal(int64_t mantissa, uint8_t scale) {
    if (holds(TypedCells::Form::Decimal)) return typed_->push_decimal(mantissa, scale);
    push(Value::decimal(*Decimal::from_mantissa_scale(mantissa, scale)));
  }
  size_t size() const;
  // Every int so far becomes the decimal of the same digits at scale 0 (a
  // column whose later rows turn out to be decimals).
  void ints_to_decimals();

  // The column: compact when it stayed so and the form saves memory. The
  // builder is empty afterwards.
  ColumnStore finish();

 private:
  enum class Mode { Blanks, Compact, Cells };

  bool holds(TypedCells::Form form) const { return mode_ == Mode::Compact && typed_->form_ == form; }
  // Appends a non-blank int, date or decimal that fits the compact form;
  // false (nothing appended) otherwise.
  bool append_fitting(const Value& cell) {
    TypedCells& typed = *typed_;
    switch (typed.form_) {
      case TypedCells::Form::Int:
        if (!cell.is_int()) return false;
        typed.push_word(cell.as_int());
        return true;
      case TypedCells::Form::Date:
        if (!cell.is(Kind::Date)) return false;
        typed.push_word(cell.as_date().days_since_epoch());
        return true;
      case TypedCells::Form::Decimal: {
        if (!cell.is_decimal() || cell.as_decimal().mantissa() > u128(INT64_MAX)) return false;
        const Decimal& d = cell.as_decimal();
        const auto magnitude = static_cast<int64_t>(d.mantissa());
        typed.push_decimal(d.is_negative() ? -magnitude : magnitude, static_cast<uint8_t>(d.scale()));
        return true;
      }
      case TypedCells::Form::Text: return false;
    }
    return false;
  }
  // Every other cell: the first of the column, a blank, a text, or one that
  // does not fit (which turns the column into cells).
  void push_other(Value cell);
  // The text's code, coding a new text (`cell`, or a value made from the
  // text when null); none once the column would hold too many.
  std::optional<uint32_t> text_code(std::string_view text, const Value* cell);
  void grow_text_slots();
  void to_cells();

  Mode mode_ = Mode::Blanks;
  size_t expected_;
  size_t leading_blanks_ = 0;  // while no other cell came
  std::optional<TypedCells> typed_;
  std::vector<Value> cells_;
  std::vector<uint32_t> text_slots_;  // open addressing over the dictionary: code + 1, 0 = free
  size_t text_limit_;
};

}  // namespace zelk::values
