// Appending cells in compact form, and giving the form up for plain cells.
#include "engine/values/cells_builder.h"

#include <algorithm>
#include <string_view>

#include "engine/values/cell_buffer.h"
#include "engine/values/text_hash.h"

namespace zelk::values {

namespace {

// Below this many expected rows a text column may still code this many
// halves of distinct texts: row estimates of small files are rough.
constexpr size_t kMinTextLimitRows = 4'096;

// Picks the compact form from a column's first non-blank cell. It looks at the kind alone, so a
// decimal with too wide a mantissa still selects Decimal; append_fitting then turns it down and
// push_other moves the column to plain cells.
std::optional<TypedCells::Form> form_of(const Value& cell) {
  if (cell.is_int()) return TypedCells::Form::Int;
  if (cell.is(Kind::Date)) return TypedCells::Form::Date;
  if (cell.is_decimal()) return TypedCells::Form::Decimal;
  if (cell.is_text()) return TypedCells::Form::Text;
  return std::nullopt;
}

}  // namespace

// The text limit is half the expected rows, with a floor: 10,000 expected rows allow 5,000
// distinct texts, and 0 expected rows still allow 2,048.
CellsBuilder::CellsBuilder(size_t expected_rows)
    : expected_(expected_rows), text_limit_(std::max(expected_rows, kMinTextLimitRows) / 2) {}

// Just one of the three stores is current at a time, and the mode tells which.
size_t CellsBuilder::size() const {
  switch (mode_) {
    case Mode::Blanks: return leading_blanks_;
    case Mode::Compact: return typed_->size();
    case Mode::Cells: return cells_.size();
  }
  return 0;
}

// The stages fall through: a cell that ends the Blanks mode is itself appended by the Compact or
// Cells stage below, within the same call.
void CellsBuilder::push_other(Value cell) {
  if (mode_ == Mode::Blanks) {
    if (cell.is_blank()) {
      ++leading_blanks_;
      return;
    }
    if (const std::optional<TypedCells::Form> form = form_of(cell)) {
      typed_.emplace(*form);
      if (*form == TypedCells::Form::Text)
        typed_->codes_.reserve(expected_);
      else
        typed_->words_.reserve(expected_);
      // Replays the blanks that were only counted, so that rows keep their places: after three
      // blanks, a first int becomes the fourth row.
      for (size_t i = 0; i < leading_blanks_; ++i) typed_->push_blank();
      mode_ = Mode::Compact;
    } else {
      to_cells();
    }
  }
  if (mode_ == Mode::Compact) {
    if (cell.is_blank()) return typed_->push_blank();
    if (append_fitting(cell)) return;
    if (typed_->form_ == TypedCells::Form::Text && cell.is_text()) {
      if (const std::optional<uint32_t> code = text_code(cell.as_text(), &cell)) return typed_->push_code(*code);
    }
    // Reached with `cell` still intact, because the attempts above only read it.
    to_cells();
  }
  cells_.push_back(std::move(cell));
}

// When text_code gives no code, push takes the same text through push_other, which meets the limit
// again and changes the column to cells.
void CellsBuilder::push_text(std::string_view text) {
  if (holds(TypedCells::Form::Text))
    if (const std::optional<uint32_t> code = text_code(text, nullptr)) return typed_->push_code(*code);
  push(Value::text(text));
}

std::optional<uint32_t> CellsBuilder::text_code(std::string_view text, const Value* cell) {
  std::vector<Value>& dictionary = typed_->dictionary_;
  // Sorted or clustered files repeat the last text most of the time.
  if (!typed_->codes_.empty() && !dictionary.empty()) {
    const uint32_t last = typed_->codes_.back();
    if (dictionary[last].as_text() == text) return last;
  }
  // The slot count starts at a power of two and only doubles, which lets `hash & mask` stand in
  // for a remainder.
  if (text_slots_.empty()) text_slots_.assign(64, 0);
  const size_t hash = text_bytes_hash(text);
  const size_t mask = text_slots_.size() - 1;
  size_t at = hash & mask;
  // Linear probing ends because at least half of the slots are free. On a miss `at` is left on the
  // free slot that the new text takes.
  for (; text_slots_[at] != 0; at = (at + 1) & mask)
    if (dictionary[text_slots_[at] - 1].as_text() == text) return text_slots_[at] - 1;
  // Tested after the probe, so texts already coded keep working once the limit is reached. Nothing
  // has been changed when none is returned.
  if (dictionary.size() >= text_limit_ || dictionary.size() >= UINT32_MAX - 1) return std::nullopt;
  dictionary.push_back(cell ? *cell : Value::text(text));
  const auto fresh = static_cast<uint32_t>(dictionary.size());
  text_slots_[at] = fresh;
  // Keeps the table at most half full: the 33rd text in 64 slots makes 66 > 64 and doubles it to
  // 128.
  if (size_t(fresh) * 2 > text_slots_.size()) grow_text_slots();
  return fresh - 1;
}

// Slots depend on the mask, so all codes are placed anew from the dictionary. Its texts are
// distinct, so finding a free slot needs no comparison.
void CellsBuilder::grow_text_slots() {
  const std::vector<Value>& dictionary = typed_->dictionary_;
  text_slots_.assign(text_slots_.size() * 2, 0);
  const size_t mask = text_slots_.size() - 1;
  for (uint32_t code = 0; code < dictionary.size(); ++code) {
    size_t at = text_bytes_hash(dictionary[code].as_text()) & mask;
    while (text_slots_[at] != 0) at = (at + 1) & mask;
    text_slots_[at] = code + 1;
  }
}

void CellsBuilder::to_cells() {
  if (mode_ == Mode::Cells) return;
  // The cells must be taken out before typed_ is reset. Without a typed_ the column held only
  // blanks, and their count is enough to rebuild them.
  cells_ = typed_ ? typed_->cells() : std::vector<Value>(leading_blanks_);
  reserve_cells(cells_, std::max(expected_, cells_.size()));
  typed_.reset();
  // Swapping with an empty vector releases the memory, which clear() would keep.
  std::vector<uint32_t>().swap(text_slots_);
  mode_ = Mode::Cells;
}

// In compact form only the labels change and the words stay: 12 becomes mantissa 12 at scale 0.
// Plain cells are converted one by one, and other forms are left alone.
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

// Uses the rows that really came, unlike the limit in text_code, which rests on the estimate. With
// 10 rows, 5 distinct texts stay coded and 6 become cells.
ColumnStore CellsBuilder::finish() {
  // Codes save memory only while the distinct texts are well fewer than
  // the rows.
  if (holds(TypedCells::Form::Text) && typed_->dictionary_.size() * 2 > typed_->size_) to_cells();
  std::vector<uint32_t>().swap(text_slots_);
  ColumnStore out;
  if (mode_ == Mode::Compact) {
    typed_->dictionary_.shrink_to_fit();
    out = ColumnStore(std::move(*typed_));
  } else {
    out = ColumnStore(mode_ == Mode::Cells ? std::move(cells_) : std::vector<Value>(leading_blanks_));
  }
  *this = CellsBuilder(expected_);
  return out;
}

}  // namespace zelk::values
