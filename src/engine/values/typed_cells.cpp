// Making the compact form of a column, reading it back, and picking rows of it.
#include "engine/values/collection.h"

#include <climits>
#include <functional>
#include <string_view>

#include "engine/values/cell_buffer.h"

namespace zelk::values {

namespace {

// The distinct texts of a column and their codes, found by open addressing
// over the texts' bytes (the cells being coded outlive the table).
class TextCodes {
 public:
  explicit TextCodes(size_t limit) : limit_(limit) { slots_.assign(64, 0); }

  // The text's code, a new one for a text not seen yet; none once more than
  // `limit` distinct texts have been seen.
  std::optional<uint32_t> code(const Value& cell, std::vector<Value>& dictionary) {
    const std::string_view text = cell.as_text();
    const size_t hash = std::hash<std::string_view>{}(text);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) break;
      if (dictionary[slot - 1].as_text() == text) return slot - 1;
    }
    if (dictionary.size() >= limit_) return std::nullopt;
    dictionary.push_back(cell);
    const auto fresh = static_cast<uint32_t>(dictionary.size());
    if (fresh * 2 > slots_.size()) {
      grow(dictionary);
    } else {
      size_t at = hash & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = fresh;
    }
    return fresh - 1;
  }

 private:
  void grow(const std::vector<Value>& dictionary) {
    slots_.assign(slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t code = 0; code < dictionary.size(); ++code) {
      size_t at = std::hash<std::string_view>{}(dictionary[code].as_text()) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = code + 1;
    }
  }

  size_t limit_;
  std::vector<uint32_t> slots_;  // code + 1; 0 = free
};

// The form a cell's kind keeps, or none.
std::optional<TypedCells::Form> form_of(const Value& cell) {
  if (cell.is_int()) return TypedCells::Form::Int;
  if (cell.is(Kind::Date)) return TypedCells::Form::Date;
  if (cell.is_decimal()) return TypedCells::Form::Decimal;
  if (cell.is_text()) return TypedCells::Form::Text;
  return std::nullopt;
}

}  // namespace

std::optional<TypedCells> TypedCells::compact(std::span<const Value> cells) {
  std::optional<Form> form;
  for (const Value& cell : cells) {
    if (cell.is_blank()) continue;
    form = form_of(cell);
    break;
  }
  if (!form) return std::nullopt;
  TypedCells out(*form);
  const size_t n = cells.size();
  if (*form == Form::Text) {
    // Codes save memory only while the distinct texts are well fewer than
    // the rows.
    TextCodes codes(n / 2);
    out.codes_.reserve(n);
    uint32_t last = UINT32_MAX;
    const Value* last_cell = nullptr;
    for (size_t row = 0; row < n; ++row) {
      const Value& cell = cells[row];
      if (cell.is_blank()) {
        out.codes_.push_back(0);
        out.mark_blank(row);
      } else if (!cell.is_text()) {
        return std::nullopt;
      } else if (last_cell && last_cell->as_text() == cell.as_text()) {
        out.codes_.push_back(last);
      } else {
        const auto code = codes.code(cell, out.dictionary_);
        if (!code) return std::nullopt;
        out.codes_.push_back(last = *code);
        last_cell = &cell;
      }
    }
    out.size_ = n;
    if (out.dictionary_.empty()) return std::nullopt;
    out.dictionary_.shrink_to_fit();
    return out;
  }
  out.words_.reserve(n);
  for (const Value& cell : cells) {
    if (cell.is_blank()) {
      out.push_blank();
      continue;
    }
    switch (*form) {
      case Form::Int:
        if (!cell.is_int()) return std::nullopt;
        out.push_word(cell.as_int());
        break;
      case Form::Date:
        if (!cell.is(Kind::Date)) return std::nullopt;
        out.push_word(cell.as_date().days_since_epoch());
        break;
      case Form::Decimal: {
        if (!cell.is_decimal()) return std::nullopt;
        const Decimal& d = cell.as_decimal();
        if (d.mantissa() > u128(INT64_MAX)) return std::nullopt;
        const auto magnitude = static_cast<int64_t>(d.mantissa());
        out.push_decimal(d.is_negative() ? -magnitude : magnitude, static_cast<uint8_t>(d.scale()));
        break;
      }
      case Form::Text: break;
    }
  }
  return out;
}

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

void TypedCells::push_word(int64_t word) {
  words_.push_back(word);
  ++size_;
}

void TypedCells::push_decimal(int64_t mantissa, uint8_t scale) {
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
  if (form_ == Form::Text && blanks_.empty()) {
    for (size_t row = 0; row < size_; ++row) out.push_back(dictionary_[codes_[row]]);
  } else if (form_ == Form::Int && blanks_.empty()) {
    for (size_t row = 0; row < size_; ++row) out.push_back(Value::integer(words_[row]));
  } else {
    for (size_t row = 0; row < size_; ++row) out.push_back(at(row));
  }
  return out;
}

TypedCells TypedCells::gather(std::span<const size_t> rows) const {
  TypedCells out(form_);
  out.size_ = rows.size();
  out.scale_ = scale_;
  out.scale_set_ = scale_set_;
  if (form_ == Form::Text) {
    out.dictionary_ = dictionary_;
    out.codes_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) out.codes_[i] = codes_[rows[i]];
  } else {
    out.words_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) out.words_[i] = words_[rows[i]];
    if (!scales_.empty()) {
      out.scales_.resize(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) out.scales_[i] = scales_[rows[i]];
    }
  }
  if (!blanks_.empty())
    for (size_t i = 0; i < rows.size(); ++i)
      if (is_blank(rows[i])) out.mark_blank(i);
  return out;
}

}  // namespace zelk::values
