// Making the compact form of a column, reading it back, and picking rows of it.
#include "engine/values/collection.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <unordered_map>

#include "engine/values/cell_buffer.h"
#include "engine/values/text_hash.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

// Grows the bitmap only as far as this row's word, filling skipped words with zeros, so the rows
// between read as not blank: row 130 needs word 2 and sets bit 2 of it. It leaves size_ and the
// value lists alone; the caller keeps those in step.
void TypedCells::mark_blank(size_t row) {
  if (blanks_.size() <= (row >> 6)) blanks_.resize((row >> 6) + 1, 0);
  blanks_[row >> 6] |= uint64_t(1) << (row & 63);
}

// A blank still takes a slot in the value list, since every list is indexed by row number.
void TypedCells::push_blank() {
  mark_blank(size_);
  if (form_ == Form::Text) {
    codes_.push_back(0);
  } else {
    words_.push_back(0);
    // Scales get a slot only once the column keeps one a row; until then scale_ stands for all
    // rows.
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
  // Rounds up to whole bitmap words: 100 rows take (100 + 63) / 64 = 2 words, so a scaled Decimal
  // column of 100 rows with blanks counts 900 + 16 = 916 bytes before any texts.
  const ByteCount blank_words = blanks ? (rows + kRowsPerBlankWord - 1) / kRowsPerBlankWord : 0;
  return rows * per_row + blank_words * sizeof(uint64_t) + cell_bytes(texts);
}

// Takes the decimals push_decimal cannot append directly: the first one, one whose scale differs,
// and any after scales differ. Pushing 15 at scale 1 and then 225 at scale 2 sets scale_ to 1,
// then makes scales_ {1, 2}.
void TypedCells::push_scaled(int64_t mantissa, uint8_t scale) {
  if (!scale_set_) {
    // Rows before the first decimal are blanks, whose scale is never read.
    scale_ = scale;
    scale_set_ = true;
  } else if (scale != scale_ && scales_.empty()) {
    // size_ does not count the new row yet, so this gives exactly the earlier rows the old common
    // scale; the push below then adds the new one.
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
  // Unused slots are counted here, the used ones by cell_bytes in the loop.
  size_t bytes = (cells.capacity() - cells.size()) * sizeof(Value);
  for_each_polled(cells.size(), [&](size_t i) { bytes += cell_bytes(cells[i]); });
  return bytes;
}

size_t TypedCells::held_bytes() const {
  // Counts capacities rather than sizes, so room reserved but not filled is included, unlike in
  // bytes().
  return sizeof *this + words_.capacity() * sizeof(int64_t) + scales_.capacity() + codes_.capacity() * sizeof(uint32_t) +
         blanks_.capacity() * sizeof(uint64_t) + cells_held_bytes(dictionary_);
}

Value TypedCells::at(size_t row) const {
  // Must come before the switch: a blank's stored 0 would otherwise read as a real number or date,
  // or as the first text of a dictionary that may be empty.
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

template <class RowAt>
TypedCells TypedCells::picked(size_t count, RowAt row_at) const {
  // The rows are read in a separate pass for each list, so row_at must give the same row each time
  // it is asked for the same i.
  TypedCells out(form_);
  out.size_ = count;
  out.scale_ = scale_;
  out.scale_set_ = scale_set_;
  bool missing = false;  // some row is past the end
  if (form_ == Form::Text) {
    out.codes_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t row = row_at(i);
      const bool here = row < size_;
      out.codes_[i] = here ? codes_[row] : 0;
      missing |= !here;
    }
  } else {
    out.words_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t row = row_at(i);
      const bool here = row < size_;
      out.words_[i] = here ? words_[row] : 0;
      missing |= !here;
    }
    // Scales stay one a row even when the picked rows happen to share a scale, so mixed_scales()
    // carries over from the source.
    if (!scales_.empty()) {
      out.scales_.resize(count);
      for (size_t i = 0; i < count; ++i) {
        const size_t row = row_at(i);
        out.scales_[i] = row < size_ ? scales_[row] : scale_;
      }
    }
  }
  // Blanks are marked before texts are coded again, because code_held_texts skips blank rows by
  // this bitmap. Without the marks, the filler code 0 of a missing row would count as the first
  // text.
  if (!blanks_.empty() || missing)
    for (size_t i = 0; i < count; ++i) {
      const size_t row = row_at(i);
      if (row >= size_ || is_blank(row)) out.mark_blank(i);
    }
  if (form_ == Form::Text) {
    // With as many rows as texts or more, the codes stay valid against a plain copy of the
    // dictionary, which may then hold texts no row uses.
    if (count < dictionary_.size())
      out.code_held_texts(dictionary_);
    else
      out.dictionary_ = dictionary_;
  }
  return out;
}

// Expects an empty dictionary_ and codes that index `texts`. Codes {7, 2, 7} become {0, 1, 0},
// with texts 7 and 2 in the dictionary.
void TypedCells::code_held_texts(const std::vector<Value>& texts) {
  // Open addressing from an old code to its new one: (old + 1) << 32 | new,
  // 0 for a free slot. Sized by the rows, not by the texts.
  const size_t slots = std::bit_ceil(std::max<size_t>(2 * size_, 16));
  // Keeps the top bits of the 64-bit product as the slot index: 16 slots give a shift of 60 and
  // indexes 0 to 15. At least half the slots stay free, so the probing below ends.
  const auto shift = static_cast<unsigned>(64 - std::countr_zero(slots));
  std::vector<uint64_t> slot(slots, 0);
  const bool blanks = has_blanks();
  for (size_t row = 0; row < size_; ++row) {
    if (blanks && is_blank(row)) {
      codes_[row] = 0;
      continue;
    }
    // Adding one keeps old code 0 apart from the 0 that marks a free slot.
    const uint64_t key = uint64_t{codes_[row]} + 1;
    size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift);
    while (slot[at] != 0 && (slot[at] >> 32) != key) at = (at + 1) & (slots - 1);
    if (slot[at] == 0) {
      // The dictionary's size before the push is the index the new text is about to take.
      slot[at] = key << 32 | dictionary_.size();
      dictionary_.push_back(texts[codes_[row]]);
    }
    // The cast drops the key in the upper half and leaves the new code.
    codes_[row] = static_cast<uint32_t>(slot[at]);
  }
}

TypedCells TypedCells::gather(std::span<const size_t> rows) const {
  return picked(rows.size(), [&](size_t i) { return rows[i]; });
}

TypedCells TypedCells::slice(size_t begin, size_t end) const {
  // begin must not exceed end, as the difference is unsigned; rows from size_ on come out blank.
  return picked(end - begin, [&](size_t i) { return begin + i; });
}

// Needs at least one row. Dropping row 2 of five picks rows 0, 1, 3 and 4.
TypedCells TypedCells::without_row(size_t row) const {
  return picked(size_ - 1, [&](size_t i) { return i < row ? i : i + 1; });
}

namespace {

// The one form of the parts' columns, or none.
std::optional<TypedCells::Form> stacked_form(std::span<const TypedCells::Part> parts) {
  std::optional<TypedCells::Form> form;
  for (const TypedCells::Part& part : parts) {
    // Blank parts have no form and fit any, so parts that are all blank give none.
    if (!part.cells) continue;
    if (form && part.cells->form() != *form) return std::nullopt;
    form = part.cells->form();
  }
  return form;
}

size_t part_rows(const TypedCells::Part& part) { return part.cells ? part.cells->size() : part.blanks; }

struct TextKey {
  size_t operator()(std::string_view text) const { return text_bytes_hash(text); }
};

}  // namespace

std::optional<ByteCount> TypedCells::stacked_bytes(std::span<const Part> parts) {
  const std::optional<Form> form = stacked_form(parts);
  if (!form) return std::nullopt;
  ByteCount rows = 0;
  bool scaled = false;
  bool blanks = false;
  size_t texts = 0;
  std::optional<uint8_t> scale;
  for (const Part& part : parts) {
    rows += part_rows(part);
    if (!part.cells) {
      blanks = blanks || part.blanks > 0;
      continue;
    }
    const TypedCells& from = *part.cells;
    blanks = blanks || from.has_blanks();
    // A text held by several parts is counted for each, which makes the result an upper bound:
    // dictionaries of 3 and 4 texts sharing 2 count as 7, though stacking keeps 5.
    texts += from.dictionary_.size();
    // A part with only blank rows has no say in the scale, as stacking pushes its blanks without
    // one.
    if (*form == Form::Decimal && from.size_ > from.blank_count()) {
      scaled = scaled || from.mixed_scales() || (scale && *scale != from.scale_);
      scale = from.scale_;
    }
  }
  return bytes(*form, rows, scaled, blanks, texts);
}

std::optional<TypedCells> TypedCells::stacked(std::span<const Part> parts) {
  const std::optional<Form> form = stacked_form(parts);
  if (!form) return std::nullopt;
  size_t rows = 0;
  for (const Part& part : parts) rows += part_rows(part);
  TypedCells out(*form);
  if (*form == Form::Text)
    out.codes_.reserve(rows);
  else
    out.words_.reserve(rows);
  // Each distinct text's code in `out`, keyed by the text a part holds.
  std::unordered_map<std::string_view, uint32_t, TextKey> code_of_text;
  std::vector<uint32_t> code_of;  // a part's code to its text's code in `out`
  for (const Part& part : parts) {
    if (!part.cells) {
      for (size_t i = 0; i < part.blanks; ++i) out.push_blank();
      continue;
    }
    const TypedCells& from = *part.cells;
    if (*form == Form::Text) {
      code_of.clear();
      for (const Value& text : from.dictionary_) {
        // The keys view the parts' own texts, not the copies in out.dictionary_, whose cells may
        // move as it grows. With {a, b} already coded, a part's {b, c} adds c and makes code_of
        // {1, 2}.
        const auto [at, fresh] =
            code_of_text.try_emplace(text.as_text(), static_cast<uint32_t>(out.dictionary_.size()));
        if (fresh) out.dictionary_.push_back(text);
        code_of.push_back(at->second);
      }
    }
    for_each_polled(from.size_, [&](size_t r) {
      // Blank rows leave before code_of is read, since their code 0 names no text of theirs.
      if (from.is_blank(r)) return out.push_blank();
      switch (*form) {
        case Form::Int:
        case Form::Date: return out.push_word(from.words_[r]);
        case Form::Decimal: return out.push_decimal(from.words_[r], from.scale_at(r));
        case Form::Text: return out.push_code(code_of[from.codes_[r]]);
      }
    });
  }
  return out;
}

TypedCells TypedCells::cycling_texts(std::span<const Value> texts, size_t rows) {
  TypedCells out(Form::Text);
  std::vector<uint32_t> pattern;
  pattern.reserve(texts.size());
  for (const Value& text : texts) {
    // A linear search for each text, which suits a short list of labels.
    const auto same = std::find_if(out.dictionary_.begin(), out.dictionary_.end(),
                                   [&](const Value& known) { return known.as_text() == text.as_text(); });
    pattern.push_back(static_cast<uint32_t>(same - out.dictionary_.begin()));
    if (same == out.dictionary_.end()) out.dictionary_.push_back(text);
  }
  out.codes_.resize(rows);
  const size_t width = pattern.size();
  // Repeats the pattern with a wrapping counter: texts {a, b, a} over 5 rows give pattern {0, 1,
  // 0} and codes {0, 1, 0, 0, 1}. An empty pattern would be read out of range, hence the need for
  // at least one text.
  for (size_t row = 0, at = 0; row < rows; ++row) {
    out.codes_[row] = pattern[at];
    if (++at == width) at = 0;
  }
  out.size_ = rows;
  return out;
}

}  // namespace zelk::values
