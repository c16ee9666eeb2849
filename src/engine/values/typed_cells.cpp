// Making the compact form of a column, reading it back, and picking rows of it.
#include "engine/values/collection.h"

#include <algorithm>
#include <bit>

#include "engine/values/cell_buffer.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

void TypedCells::mark_blank(size_t row) {
  if (blanks_.size() <= (row >> 6)) blanks_.resize((row >> 6) + 1, 0);
  blanks_[row >> 6] |= uint64_t(1) << (row & 63);
}

void TypedCells::push_blank() {
  mark_blank(size_);
  if (form_ == Form::Text) {
    codes_.push_back(0);
  } else {
    words_.push_back(0);
    if (!scales_.empty()) scales_.push_back(scale_);
  }
  ++size_;
}

size_t TypedCells::blank_count() const {
  size_t count = 0;
  for (const uint64_t word : blanks_) count += static_cast<size_t>(std::popcount(word));
  return count;
}

ByteCount TypedCells::bytes(Form form, ByteCount rows, bool scaled, bool blanks, size_t texts) {
  constexpr unsigned kRowsPerBlankWord = 64;
  const ByteCount per_row = form == Form::Text ? sizeof(uint32_t) : sizeof(int64_t) + (scaled ? sizeof(uint8_t) : 0);
  const ByteCount blank_words = blanks ? (rows + kRowsPerBlankWord - 1) / kRowsPerBlankWord : 0;
  return rows * per_row + blank_words * sizeof(uint64_t) + cell_bytes(texts);
}

void TypedCells::push_scaled(int64_t mantissa, uint8_t scale) {
  if (!scale_set_) {
    // Rows before the first decimal are blanks, whose scale is never read.
    scale_ = scale;
    scale_set_ = true;
  } else if (scale != scale_ && scales_.empty()) {
    scales_.assign(size_, scale_);
  }
  if (!scales_.empty()) scales_.push_back(scale);
  words_.push_back(mantissa);
  ++size_;
}

namespace {

// A cell's own bytes and its text's, when the text is not inside it.
size_t cell_bytes(const Value& cell) {
  return sizeof(Value) + (cell.is_text() && cell.as_text().size() > Value::kInlineTextBytes ? cell.as_text().size() : 0);
}

}  // namespace

size_t cells_held_bytes(const std::vector<Value>& cells) {
  size_t bytes = (cells.capacity() - cells.size()) * sizeof(Value);
  for_each_polled(cells.size(), [&](size_t i) { bytes += cell_bytes(cells[i]); });
  return bytes;
}

size_t TypedCells::held_bytes() const {
  return sizeof *this + words_.capacity() * sizeof(int64_t) + scales_.capacity() + codes_.capacity() * sizeof(uint32_t) +
         blanks_.capacity() * sizeof(uint64_t) + cells_held_bytes(dictionary_);
}

Value TypedCells::at(size_t row) const {
  if (is_blank(row)) return Value::blank();
  switch (form_) {
    case Form::Int: return Value::integer(words_[row]);
    case Form::Date: return Value::date(*Date::from_days(words_[row]));
    case Form::Decimal: return Value::decimal(*Decimal::from_mantissa_scale(words_[row], scale_at(row)));
    case Form::Text: return dictionary_[codes_[row]];
  }
  return Value::blank();
}

std::vector<Value> TypedCells::cells() const {
  std::vector<Value> out;
  reserve_cells(out, size_);
  for_each_polled(size_, [&](size_t row) { out.push_back(at(row)); });
  return out;
}

TypedCells TypedCells::gather(std::span<const size_t> rows) const {
  TypedCells out(form_);
  out.size_ = rows.size();
  out.scale_ = scale_;
  out.scale_set_ = scale_set_;
  bool missing = false;  // some row is past the end
  if (form_ == Form::Text) {
    out.dictionary_ = dictionary_;
    out.codes_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const bool here = rows[i] < size_;
      out.codes_[i] = here ? codes_[rows[i]] : 0;
      missing |= !here;
    }
  } else {
    out.words_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const bool here = rows[i] < size_;
      out.words_[i] = here ? words_[rows[i]] : 0;
      missing |= !here;
    }
    if (!scales_.empty()) {
      out.scales_.resize(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) out.scales_[i] = rows[i] < size_ ? scales_[rows[i]] : scale_;
    }
  }
  if (!blanks_.empty() || missing)
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] >= size_ || is_blank(rows[i])) out.mark_blank(i);
  return out;
}

TypedCells TypedCells::cycling_texts(std::span<const Value> texts, size_t rows) {
  TypedCells out(Form::Text);
  std::vector<uint32_t> pattern;
  pattern.reserve(texts.size());
  for (const Value& text : texts) {
    const auto same = std::find_if(out.dictionary_.begin(), out.dictionary_.end(),
                                   [&](const Value& known) { return known.as_text() == text.as_text(); });
    pattern.push_back(static_cast<uint32_t>(same - out.dictionary_.begin()));
    if (same == out.dictionary_.end()) out.dictionary_.push_back(text);
  }
  out.codes_.resize(rows);
  const size_t width = pattern.size();
  for (size_t row = 0, at = 0; row < rows; ++row) {
    out.codes_[row] = pattern[at];
    if (++at == width) at = 0;
  }
  out.size_ = rows;
  return out;
}

}  // namespace zelk::values
