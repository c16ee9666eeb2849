// Appending cells in compact form, and giving the form up for plain cells.
#include "engine/values/cells_builder.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string_view>

#include "engine/values/cell_buffer.h"

namespace zelk::values {

namespace {

// Below this many expected rows a text column may still code this many
// halves of distinct texts: row estimates of small files are rough.
constexpr size_t kMinTextLimitRows = 4'096;

size_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::optional<TypedCells::Form> form_of(const Value& cell) {
  if (cell.is_int()) return TypedCells::Form::Int;
  if (cell.is(Kind::Date)) return TypedCells::Form::Date;
  if (cell.is_decimal()) return TypedCells::Form::Decimal;
  if (cell.is_text()) return TypedCells::Form::Text;
  return std::nullopt;
}

}  // namespace

CellsBuilder::CellsBuilder(size_t expected_rows)
    : expected_(expected_rows), text_limit_(std::max(expected_rows, kMinTextLimitRows) / 2) {}

size_t CellsBuilder::size() const {
  switch (mode_) {
    case Mode::Blanks: return leading_blanks_;
    case Mode::Compact: return typed_->size();
    case Mode::Cells: return cells_.size();
  }
  return 0;
}

void CellsBuilder::push_other(Value cell) {
  if (mode_ == Mode::Cells) return cells_.push_back(std::move(cell));
  if (push_compact(cell)) return;
  to_cells();
  cells_.push_back(std::move(cell));
}

bool CellsBuilder::push_compact(const Value& cell) {
  if (mode_ == Mode::Blanks) {
    if (cell.is_blank()) {
      ++leading_blanks_;
      return true;
    }
    const std::optional<TypedCells::Form> form = form_of(cell);
    if (!form) return false;
    typed_.emplace(*form);
    if (*form == TypedCells::Form::Text)
      typed_->codes_.reserve(expected_);
    else
      typed_->words_.reserve(expected_);
    for (size_t i = 0; i < leading_blanks_; ++i) typed_->push_blank();
    mode_ = Mode::Compact;
  }
  if (mode_ != Mode::Compact) return false;
  TypedCells& typed = *typed_;
  if (cell.is_blank()) {
    typed.push_blank();
    return true;
  }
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
      if (!cell.is_decimal()) return false;
      const Decimal& d = cell.as_decimal();
      if (d.mantissa() > u128(INT64_MAX)) return false;
      const auto magnitude = static_cast<int64_t>(d.mantissa());
      typed.push_decimal(d.is_negative() ? -magnitude : magnitude, static_cast<uint8_t>(d.scale()));
      return true;
    }
    case TypedCells::Form::Text: {
      if (!cell.is_text()) return false;
      const std::optional<uint32_t> code = text_code(cell.as_text(), &cell);
      if (!code) return false;
      typed.codes_.push_back(*code);
      ++typed.size_;
      return true;
    }
  }
  return false;
}

void CellsBuilder::push_text(std::string_view text) {
  if (mode_ == Mode::Compact && typed_->form_ == TypedCells::Form::Text) {
    if (const std::optional<uint32_t> code = text_code(text, nullptr)) {
      typed_->codes_.push_back(*code);
      ++typed_->size_;
      return;
    }
  }
  push(Value::text(text));
}

std::optional<uint32_t> CellsBuilder::text_code(std::string_view text, const Value* cell) {
  std::vector<Value>& dictionary = typed_->dictionary_;
  // Sorted or clustered files repeat the last text most of the time.
  if (!typed_->codes_.empty() && !dictionary.empty()) {
    const uint32_t last = typed_->codes_.back();
    if (dictionary[last].as_text() == text) return last;
  }
  if (text_slots_.empty()) text_slots_.assign(64, 0);
  const size_t hash = text_hash(text);
  const size_t mask = text_slots_.size() - 1;
  size_t at = hash & mask;
  for (; text_slots_[at] != 0; at = (at + 1) & mask)
    if (dictionary[text_slots_[at] - 1].as_text() == text) return text_slots_[at] - 1;
  if (dictionary.size() >= text_limit_ || dictionary.size() >= UINT32_MAX - 1) return std::nullopt;
  dictionary.push_back(cell ? *cell : Value::text(text));
  const auto fresh = static_cast<uint32_t>(dictionary.size());
  text_slots_[at] = fresh;
  if (size_t(fresh) * 2 > text_slots_.size()) grow_text_slots();
  return fresh - 1;
}

void CellsBuilder::grow_text_slots() {
  const std::vector<Value>& dictionary = typed_->dictionary_;
  text_slots_.assign(text_slots_.size() * 2, 0);
  const size_t mask = text_slots_.size() - 1;
  for (uint32_t code = 0; code < dictionary.size(); ++code) {
    size_t at = text_hash(dictionary[code].as_text()) & mask;
    while (text_slots_[at] != 0) at = (at + 1) & mask;
    text_slots_[at] = code + 1;
  }
}

void CellsBuilder::to_cells() {
  if (mode_ == Mode::Cells) return;
  cells_ = typed_ ? typed_->cells() : std::vector<Value>(leading_blanks_);
  reserve_cells(cells_, std::max(expected_, cells_.size()));
  typed_.reset();
  std::vector<uint32_t>().swap(text_slots_);
  mode_ = Mode::Cells;
}

void CellsBuilder::ints_to_decimals() {
  if (mode_ == Mode::Compact && typed_->form_ == TypedCells::Form::Int) {
    // An int's word is the mantissa of its decimal at scale 0.
    typed_->form_ = TypedCells::Form::Decimal;
    typed_->scale_ = 0;
    typed_->scale_set_ = true;
  } else if (mode_ == Mode::Cells) {
    for (Value& value : cells_)
      if (value.is_int()) value = Value::decimal(Decimal::from_i64(value.as_int()));
  }
}

std::optional<TypedCells> CellsBuilder::take_compact() {
  if (mode_ != Mode::Compact) return std::nullopt;
  TypedCells& typed = *typed_;
  // Codes save memory only while the distinct texts are well fewer than
  // the rows.
  if (typed.form_ == TypedCells::Form::Text && typed.dictionary_.size() * 2 > typed.size_) return std::nullopt;
  typed.dictionary_.shrink_to_fit();
  std::vector<uint32_t>().swap(text_slots_);
  std::optional<TypedCells> out = std::move(typed_);
  typed_.reset();
  mode_ = Mode::Blanks;
  leading_blanks_ = 0;
  return out;
}

ColumnStore CellsBuilder::finish() {
  if (mode_ == Mode::Compact) {
    if (std::optional<TypedCells> compact = take_compact()) return ColumnStore(std::move(*compact));
    to_cells();
  }
  if (mode_ == Mode::Blanks) return ColumnStore(std::vector<Value>(leading_blanks_));
  ColumnStore out(std::move(cells_));
  cells_.clear();
  mode_ = Mode::Blanks;
  leading_blanks_ = 0;
  return out;
}

}  // namespace zelk::values
