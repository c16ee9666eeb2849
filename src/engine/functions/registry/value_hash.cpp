// Key and value hashing of cells and rows.
//
// The common cell kinds (numbers, texts, calendar values, durations,
// quantities, blank) are hashed and compared from their payloads. A value
// key of any other kind is its debug text, so for those rare kinds (nested
// values, structs, enums, colours, ...) both sides go by that text, read a
// piece at a time and never written whole (debug_text_hash,
// same_debug_text): a value of shared parts may name far more text than
// memory holds.
// Walks over many cells, or into a value of many, poll the thread's work
// watch as they go (work_poll.h).
#include "engine/functions/registry/value_hash.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/functions/registry/limits.h"
#include "engine/values/collection.h"
#include "engine/values/text_hash.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

using values::Kind;
using values::Value;

namespace {

// Mixes one word into a running hash (the 64-bit golden-ratio combiner).
size_t mix(size_t seed, uint64_t word) {
  return seed ^ (static_cast<size_t>(word) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

size_t mix_text(size_t seed, std::string_view text) { return mix(seed, values::text_bytes_hash(text)); }

size_t kind_seed(Kind kind) { return mix(0, static_cast<uint64_t>(kind) + 1); }

// A decimal by value: its normal form, so 1.5 and 1.50 agree and every zero
// is one zero.
size_t mix_decimal(size_t seed, const values::Decimal& d) {
  const values::Decimal n = d.normalize();
  const values::u128 m = n.mantissa();
  seed = mix(seed, static_cast<uint64_t>(m));
  seed = mix(seed, static_cast<uint64_t>(m >> 64));
  return mix(seed, (static_cast<uint64_t>(n.scale()) << 1) | (n.is_negative() ? 1 : 0));
}

size_t mix_duration(size_t seed, const values::Duration& d) {
  seed = mix(seed, static_cast<uint64_t>(d.months));
  const auto nanos = static_cast<values::u128>(d.nanos);
  seed = mix(seed, static_cast<uint64_t>(nanos));
  return mix(seed, static_cast<uint64_t>(nanos >> 64));
}

size_t mix_unit(size_t seed, const values::Unit& unit) {
  seed = mix(seed, static_cast<uint64_t>(unit.kind));
  if (unit.kind != values::Unit::Kind::Money) return seed;
  const auto& b = unit.code.bytes;
  return mix(seed, (uint64_t{b[0]} << 16) | (uint64_t{b[1]} << 8) | b[2]);
}

// Whether scalar_hash hashes values of this kind.
bool hashed_by_payload(Kind kind) {
  switch (kind) {
    case Kind::Number:
    case Kind::Text:
    case Kind::Bool:
    case Kind::Date:
    case Kind::Time:
    case Kind::DateTime:
    case Kind::Char:
    case Kind::Duration:
    case Kind::Quantity:
    case Kind::Blank: return true;
    default: return false;
  }
}

// The hash of a scalar whose key and equality both follow its payload, or
// none for a kind hashed otherwise (those hashed_by_payload refuses).
std::optional<size_t> scalar_hash(const Value& v) {
  size_t h = kind_seed(v.kind());
  switch (v.kind()) {
    case Kind::Number:
      if (v.is_int()) return mix(mix(h, 1), static_cast<uint64_t>(v.as_int()));
      return mix_decimal(mix(h, 2), v.as_decimal());
    case Kind::Text: return mix_text(h, v.as_text());
    case Kind::Bool: return mix(h, v.as_bool() ? 1 : 0);
    case Kind::Date: return mix(h, static_cast<uint64_t>(v.as_date().days_since_epoch()));
    case Kind::Time: return mix(mix(h, v.as_time().seconds_since_midnight()), v.as_time().nanos());
    case Kind::DateTime: {
      const values::DateTime& dt = v.as_datetime();
      h = mix(h, static_cast<uint64_t>(dt.date.days_since_epoch()));
      return mix(mix(h, dt.time.seconds_since_midnight()), dt.time.nanos());
    }
    case Kind::Char: return mix(h, v.as_char().codepoint);
    case Kind::Duration: return mix_duration(h, v.as_duration());
    case Kind::Quantity: return mix_decimal(mix_unit(h, v.as_quantity().unit), v.as_quantity().value);
    case Kind::Blank: return h;
    default: return std::nullopt;
  }
}

// Key equality of two values of one kind handled by scalar_hash.
bool scalar_key_equal(const Value& a, const Value& b) {
  switch (a.kind()) {
    case Kind::Number:
      if (a.is_int() != b.is_int()) return false;
      return a.is_int() ? a.as_int() == b.as_int() : a.as_decimal() == b.as_decimal();
    case Kind::Duration: return a.as_duration() == b.as_duration();  // the display unit is ignored
    case Kind::Quantity:
      return a.as_quantity().unit == b.as_quantity().unit && a.as_quantity().value == b.as_quantity().value;
    default: return a.eq(b);
  }
}

// The by-value hash of a value nested `depth` levels down. Past the depth
// limit only the kind counts, which Value::eq still agrees with; it keeps the
// walk's stack bounded however deep a value nests.
// Values hashed on this thread since the watch was last asked: a count per
// list would miss a value of many small lists nested in many others.
thread_local size_t t_hashed_since_poll = 0;

size_t value_hash_at(const Value& v, size_t depth) {
  if (auto h = scalar_hash(v)) return *h;
  size_t h = kind_seed(v.kind());
  if (depth >= kMaxHashDepth) return h;
  auto mix_values = [&](const std::vector<Value>& list) {
    h = mix(h, list.size());
    for (const Value& item : list) {
      if (++t_hashed_since_poll >= values::kPollElements) [[unlikely]] {
        t_hashed_since_poll = 0;
        values::poll_work();
      }
      h = mix(h, value_hash_at(item, depth + 1));
    }
  };
  switch (v.kind()) {
    case Kind::Array: mix_values(v.as_array().values); return h;
    case Kind::Column: mix_values(v.as_column().values); return mix_text(h, v.as_column().name);
    case Kind::Matrix:
      for (const auto& row : v.as_matrix().rows) mix_values(row);
      return h;
    case Kind::Table:
      for (const auto& column : v.as_table().columns) mix_values(column.cells());
      return h;
    case Kind::Struct:
      h = mix_text(h, v.as_struct().type_name);
      for (const auto& [name, field] : v.as_struct().fields)
        h = mix(mix_text(h, name), value_hash_at(field, depth + 1));
      return h;
    case Kind::Enum: return mix_text(mix_text(h, v.as_enum().type_name), v.as_enum().variant);
    default: return h;  // rare kinds: equal values share their kind
  }
}

}  // namespace

size_t key_hash(const Value& value) {
  if (auto h = scalar_hash(value)) return *h;
  return mix(kind_seed(value.kind()), values::debug_text_hash(value));
}

bool key_equal(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (hashed_by_payload(a.kind())) return scalar_key_equal(a, b);
  return values::same_debug_text(a, b);
}

size_t value_hash(const Value& value) { return value_hash_at(value, 0); }

bool value_equal(const Value& a, const Value& b) { return a.eq(b); }

namespace {

// key_hash with the kinds key columns mostly hold (texts, ints) hashed here,
// where the hash of a whole column inlines them.
size_t cell_key_hash(const Value& v) {
  if (v.is_text()) return mix_text(kind_seed(Kind::Text), v.as_text());
  if (v.is_int()) return mix(mix(kind_seed(Kind::Number), 1), static_cast<uint64_t>(v.as_int()));
  return key_hash(v);
}

}  // namespace

size_t row_key_hash(const RowRef& row) {
  size_t h = row.columns.size();
  for (size_t c : row.columns) h = mix(h, cell_key_hash(row.table->columns[c][row.row]));
  return h;
}

std::vector<size_t> row_key_hashes(const values::Table& table, std::span<const size_t> columns) {
  std::vector<size_t> hashes(table.row_count(), columns.size());
  for (const size_t c : columns) {
    const std::vector<Value>& cells = table.columns[c].cells();
    values::for_each_polled(hashes.size(), [&](size_t r) { hashes[r] = mix(hashes[r], cell_key_hash(cells[r])); });
  }
  return hashes;
}

KeyColumns::KeyColumns(const values::Table& table, std::span<const size_t> columns) : rows_(table.row_count()) {
  columns_.reserve(columns.size());
  for (const size_t c : columns) {
    Column& column = columns_.emplace_back();
    const values::ColumnStore& store = table.columns[c];
    column.typed = store.typed();
    if (!column.typed) {
      column.cells = store.cells().data();
    } else if (column.typed->form() == values::TypedCells::Form::Text) {
      const std::vector<Value>& dictionary = column.typed->dictionary();
      column.code_hashes.reserve(dictionary.size());
      for (const Value& text : dictionary) column.code_hashes.push_back(cell_key_hash(text));
    }
  }
  // Numbers for the keys of compact text columns, while they stay few.
  const size_t most = std::max(rows_, kFewKeys);
  size_t numbers = columns_.empty() ? 0 : 1;
  for (const Column& column : columns_) {
    if (!column.typed || column.typed->form() != values::TypedCells::Form::Text) {
      numbers = 0;
      break;
    }
    const size_t own = column.typed->dictionary().size() + 1;
    if (numbers > most / own) {
      numbers = 0;
      break;
    }
    numbers *= own;
  }
  key_numbers_ = numbers;
}

size_t KeyColumns::cell_hash(const Column& column, size_t row) {
  using Form = values::TypedCells::Form;
  if (!column.typed) return cell_key_hash(column.cells[row]);
  const values::TypedCells& typed = *column.typed;
  if (typed.is_blank(row)) return kind_seed(Kind::Blank);
  switch (typed.form()) {
    case Form::Text: return column.code_hashes[typed.codes()[row]];
    case Form::Int: return mix(mix(kind_seed(Kind::Number), 1), static_cast<uint64_t>(typed.words()[row]));
    case Form::Date: return mix(kind_seed(Kind::Date), static_cast<uint64_t>(typed.words()[row]));
    case Form::Decimal:
      return mix_decimal(mix(kind_seed(Kind::Number), 2),
                         *values::Decimal::from_mantissa_scale(typed.words()[row], typed.scale_at(row)));
  }
  return cell_key_hash(typed.at(row));
}

size_t KeyColumns::hash(size_t row) const {
  size_t h = columns_.size();
  for (const Column& column : columns_) h = mix(h, cell_hash(column, row));
  return h;
}

namespace {

// Mixes each row's key hash of a compact column into the row hashes: `hash`
// for a row with a value, `blank` for a blank row.
template <class Hash>
void mix_compact_column(std::vector<size_t>& hashes, const values::TypedCells& typed, size_t blank, Hash hash) {
  const size_t rows = hashes.size();
  if (!typed.has_blanks()) {
    values::for_each_polled(rows, [&](size_t r) { hashes[r] = mix(hashes[r], hash(r)); });
    return;
  }
  values::for_each_polled(rows, [&](size_t r) { hashes[r] = mix(hashes[r], typed.is_blank(r) ? blank : hash(r)); });
}

}  // namespace

std::vector<size_t> KeyColumns::hashes() const {
  using Form = values::TypedCells::Form;
  std::vector<size_t> hashes(rows_, columns_.size());
  // The seeds scalar_hash starts each kind from.
  const size_t blank = kind_seed(Kind::Blank);
  const size_t int_seed = mix(kind_seed(Kind::Number), 1);
  const size_t decimal_seed = mix(kind_seed(Kind::Number), 2);
  const size_t date_seed = kind_seed(Kind::Date);
  for (const Column& column : columns_) {
    if (!column.typed) {
      values::for_each_polled(rows_, [&](size_t r) { hashes[r] = mix(hashes[r], cell_key_hash(column.cells[r])); });
      continue;
    }
    const values::TypedCells& typed = *column.typed;
    const int64_t* words = typed.form() == Form::Text ? nullptr : typed.words();
    switch (typed.form()) {
      case Form::Text: {
        const uint32_t* codes = typed.codes();
        const size_t* code_hashes = column.code_hashes.data();
        mix_compact_column(hashes, typed, blank, [&](size_t r) { return code_hashes[codes[r]]; });
        break;
      }
      case Form::Int:
        mix_compact_column(hashes, typed, blank, [&](size_t r) { return mix(int_seed, static_cast<uint64_t>(words[r])); });
        break;
      case Form::Date:
        mix_compact_column(hashes, typed, blank,
                           [&](size_t r) { return mix(date_seed, static_cast<uint64_t>(words[r])); });
        break;
      case Form::Decimal:
        mix_compact_column(hashes, typed, blank, [&](size_t r) {
          return mix_decimal(decimal_seed, *values::Decimal::from_mantissa_scale(words[r], typed.scale_at(r)));
        });
        break;
    }
  }
  return hashes;
}

bool KeyColumns::any_blank(size_t row) const {
  for (const Column& column : columns_) {
    if (column.typed ? column.typed->is_blank(row) : column.cells[row].is_blank()) return true;
  }
  return false;
}

Value KeyColumns::value(size_t i, size_t row) const {
  const Column& column = columns_[i];
  return column.typed ? column.typed->at(row) : column.cells[row];
}

bool KeyColumns::same_cell(const Column& a, size_t i, const Column& b, size_t j) {
  using Form = values::TypedCells::Form;
  if (a.typed && b.typed && a.typed->form() == b.typed->form()) {
    const values::TypedCells& x = *a.typed;
    const values::TypedCells& y = *b.typed;
    const bool blank_x = x.is_blank(i);
    const bool blank_y = y.is_blank(j);
    if (blank_x || blank_y) return blank_x == blank_y;
    switch (x.form()) {
      case Form::Text: {
        const uint32_t cx = x.codes()[i];
        const uint32_t cy = y.codes()[j];
        // A column's distinct texts have a code each.
        if (&x == &y) return cx == cy;
        return x.dictionary()[cx].as_text() == y.dictionary()[cy].as_text();
      }
      case Form::Int:
      case Form::Date: return x.words()[i] == y.words()[j];
      case Form::Decimal:
        if (x.scale_at(i) == y.scale_at(j)) return x.words()[i] == y.words()[j];
        break;  // 1.5 and 1.50 are one key
    }
  }
  const Value& left = a.typed ? a.typed->at(i) : a.cells[i];
  const Value& right = b.typed ? b.typed->at(j) : b.cells[j];
  return key_equal(left, right);
}

bool KeyColumns::same(size_t row, const KeyColumns& other, size_t other_row) const {
  if (columns_.size() != other.columns_.size()) return false;
  for (size_t c = 0; c < columns_.size(); ++c)
    if (!same_cell(columns_[c], row, other.columns_[c], other_row)) return false;
  return true;
}

bool row_keys_equal(const RowRef& a, const RowRef& b) {
  if (a.columns.size() != b.columns.size()) return false;
  for (size_t i = 0; i < a.columns.size(); ++i)
    if (!key_equal(a.table->columns[a.columns[i]][a.row], b.table->columns[b.columns[i]][b.row])) return false;
  return true;
}

size_t row_value_hash(const RowRef& row) {
  size_t h = row.columns.size();
  for (size_t c : row.columns) h = mix(h, value_hash(row.table->columns[c][row.row]));
  return h;
}

bool row_values_equal(const RowRef& a, const RowRef& b) {
  if (a.columns.size() != b.columns.size()) return false;
  for (size_t i = 0; i < a.columns.size(); ++i)
    if (!a.table->columns[a.columns[i]][a.row].eq(b.table->columns[b.columns[i]][b.row])) return false;
  return true;
}

}  // namespace zelk::eval
