#include "engine/functions/tables/sort/sort_order.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/sort/merge_sort.h"
#include "engine/functions/tables/sort/radix_sort.h"
#include "engine/values/powers_of_ten.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

namespace {

using values::Kind;

// How a key column's values are read while ranking it.
enum class KeyKind { Int, Date, Decimal, Text, Uniform };

// A key's cells, made from its column when it names one.
std::span<const Value> key_cells(const SortKey& key) {
  return key.column ? std::span<const Value>(key.column->cells()) : key.cells;
}

// The kind every non-blank cell shares, when compare_values orders all of
// them (a total order within each of these kinds); none otherwise. An
// all-blank column counts as Int: it has no values to rank.
std::optional<KeyKind> key_kind(std::span<const Value> cells) {
  bool all_int = true, all_decimal = true, all_text = true;
  std::optional<Kind> shared;
  for (const Value& cell : cells) {
    if (cell.is_blank()) continue;
    all_int = all_int && cell.is_int();
    all_decimal = all_decimal && cell.is_decimal();
    all_text = all_text && cell.is_text();
    if (!shared) shared = cell.kind();
    if (cell.kind() != *shared) return std::nullopt;
  }
  if (all_int) return KeyKind::Int;
  if (all_decimal) return KeyKind::Decimal;
  if (all_text) return KeyKind::Text;
  switch (*shared) {
    case Kind::Date:
      return KeyKind::Date;
    case Kind::Number:  // ints with decimals compare exactly
    case Kind::Fraction:
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Quantity:
      return KeyKind::Uniform;
    default:
      return std::nullopt;
  }
}

// Each row's rank for one key: equal values share a rank, ranks follow the
// values' order, and blanks get `count`, one past every value's rank.
struct KeyRanks {
  std::vector<uint64_t> ranks;
  uint64_t count = 0;
};

// Offset ranks: each value's distance from the smallest, for a key whose
// values `read` maps onto int64 in their order (ints, dates, decimals at one
// scale). No sort, but the ranks span the values' range, not their number.
// None when `read` refuses a value or the range spans every int64.
// `is_blank(r)` and `read(r)` see row r of n.
template <class IsBlank, class Read>
bool offset_ranks_of(size_t n, KeyRanks& out, IsBlank is_blank, Read read) {
  int64_t lo = std::numeric_limits<int64_t>::max();
  int64_t hi = std::numeric_limits<int64_t>::min();
  bool any = false;
  for (size_t r = 0; r < n; ++r) {
    if (is_blank(r)) continue;
    const std::optional<int64_t> v = read(r);
    if (!v) return false;
    out.ranks[r] = static_cast<uint64_t>(*v);
    lo = std::min(lo, *v);
    hi = std::max(hi, *v);
    any = true;
  }
  const uint64_t spread = any ? static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) : 0;
  if (spread == std::numeric_limits<uint64_t>::max()) return false;
  out.count = any ? spread + 1 : 0;
  for (size_t r = 0; r < n; ++r) out.ranks[r] = is_blank(r) ? out.count : out.ranks[r] - static_cast<uint64_t>(lo);
  return true;
}

template <class Read>
bool offset_ranks(std::span<const Value> cells, KeyRanks& out, Read read) {
  return offset_ranks_of(
      cells.size(), out, [&](size_t r) { return cells[r].is_blank(); }, [&](size_t r) { return read(cells[r]); });
}

constexpr const auto& kPowersOfTen = values::kInt64Pow10;

constexpr auto kLargestMantissa = static_cast<values::u128>(std::numeric_limits<int64_t>::max());

// A decimal's signed mantissa `shift` places further out, when it keeps
// within int64.
std::optional<int64_t> mantissa_at_scale(values::u128 mantissa, bool negative, uint32_t shift) {
  if (mantissa == 0) return 0;
  if (shift >= std::size(kPowersOfTen) || mantissa > kLargestMantissa / kPowersOfTen[shift]) return std::nullopt;
  const auto magnitude = static_cast<int64_t>(mantissa * kPowersOfTen[shift]);
  return negative ? -magnitude : magnitude;
}

// Decimals brought to the largest scale among them, as int64 mantissas: the
// order and equality of their values (1.5 and 1.50 are one value). None
// when a mantissa at that scale leaves int64.
bool decimal_offset_ranks(std::span<const Value> cells, KeyRanks& out) {
  uint32_t scale = 0;
  for (const Value& cell : cells)
    if (!cell.is_blank()) scale = std::max(scale, cell.as_decimal().scale());
  return offset_ranks(cells, out, [scale](const Value& v) -> std::optional<int64_t> {
    const values::Decimal& d = v.as_decimal();
    return mantissa_at_scale(d.mantissa(), d.is_negative(), scale - d.scale());
  });
}

// Dense ranks (0 for the smallest value) through a sort of the values: `read`
// gives a cell's value as a T and `less` orders two Ts totally.
template <class T, class Read, class Less>
void dense_ranks(std::span<const Value> cells, KeyRanks& out, Read read, Less less) {
  std::vector<std::pair<T, uint32_t>> items;
  items.reserve(cells.size());
  for (size_t r = 0; r < cells.size(); ++r) {
    values::poll_element(r);
    if (!cells[r].is_blank()) items.emplace_back(read(cells[r]), static_cast<uint32_t>(r));
  }
  stable_merge_sort(items, [&](const auto& later, const auto& earlier) { return less(later.first, earlier.first); });
  uint64_t distinct = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && less(items[i - 1].first, items[i].first)) ++distinct;
    out.ranks[items[i].second] = distinct;
  }
  if (!items.empty()) ++distinct;
  for (size_t r = 0; r < cells.size(); ++r)
    if (cells[r].is_blank()) out.ranks[r] = distinct;
  out.count = distinct;
}

// Dense ranks of texts: each distinct text is found once by hashing, and
// only the distinct texts are sorted, so few distinct texts (the usual key)
// cost one hash per row instead of a string comparison per merge step.
void text_ranks(std::span<const Value> cells, KeyRanks& out) {
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::pair<std::string_view, uint32_t>> distinct;  // text, id
  for (size_t r = 0; r < cells.size(); ++r) {
    values::poll_element(r);
    if (cells[r].is_blank()) continue;
    const std::string_view text = cells[r].as_text();
    const auto [at, added] = ids.try_emplace(text, static_cast<uint32_t>(distinct.size()));
    if (added) distinct.emplace_back(text, at->second);
    out.ranks[r] = at->second;
  }
  stable_merge_sort(distinct, [](const auto& later, const auto& earlier) { return later.first < earlier.first; });
  std::vector<uint64_t> rank_of_id(distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) rank_of_id[distinct[i].second] = i;
  out.count = distinct.size();
  for (size_t r = 0; r < cells.size(); ++r) out.ranks[r] = cells[r].is_blank() ? out.count : rank_of_id[out.ranks[r]];
}

std::optional<int64_t> int_of(const Value& v) { return v.as_int(); }
std::optional<int64_t> days_of(const Value& v) { return v.as_date().days_since_epoch(); }

// The ranks of one key. Ints, dates and decimals that fit take offset ranks
// unless `dense` asks for the narrowest ranks.
void rank_key(std::span<const Value> cells, KeyKind kind, bool dense, KeyRanks& out) {
  out.ranks.resize(cells.size());
  const auto less_int = [](int64_t a, int64_t b) { return a < b; };
  switch (kind) {
    case KeyKind::Int:
      if (!dense && offset_ranks(cells, out, int_of)) return;
      return dense_ranks<int64_t>(cells, out, [](const Value& v) { return v.as_int(); }, less_int);
    case KeyKind::Date:
      if (!dense && offset_ranks(cells, out, days_of)) return;
      return dense_ranks<int64_t>(cells, out, [](const Value& v) { return *days_of(v); }, less_int);
    case KeyKind::Decimal:
      if (!dense && decimal_offset_ranks(cells, out)) return;
      return dense_ranks<values::Decimal>(
          cells, out, [](const Value& v) { return v.as_decimal(); },
          [](const values::Decimal& a, const values::Decimal& b) { return a < b; });
    case KeyKind::Text:
      return text_ranks(cells, out);
    case KeyKind::Uniform:
      break;
  }
  dense_ranks<const Value*>(
      cells, out, [](const Value& v) { return &v; },
      [](const Value* a, const Value* b) { return compare_values(*a, *b) == std::partial_ordering::less; });
}

// The kind of a compact column's key: its form's.
KeyKind compact_kind(const values::TypedCells& column) {
  switch (column.form()) {
    case values::TypedCells::Form::Int: return KeyKind::Int;
    case values::TypedCells::Form::Date: return KeyKind::Date;
    case values::TypedCells::Form::Decimal: return KeyKind::Decimal;
    case values::TypedCells::Form::Text: return KeyKind::Text;
  }
  return KeyKind::Uniform;
}

// offset_ranks over a compact column's words, `read` mapping a non-blank
// row to int64 in its value's order.
template <class Read>
bool compact_offset_ranks(const values::TypedCells& column, KeyRanks& out, Read read) {
  return offset_ranks_of(column.size(), out, [&](size_t r) { return column.is_blank(r); }, read);
}

// A compact text column's ranks: its distinct texts (the dictionary) are
// sorted as text_ranks sorts them, and each row's code maps to its text's
// place. Blanks come one past every text.
void compact_text_ranks(const values::TypedCells& column, KeyRanks& out) {
  const std::vector<Value>& dictionary = column.dictionary();
  std::vector<std::pair<std::string_view, uint32_t>> texts;  // text, code
  texts.reserve(dictionary.size());
  for (size_t code = 0; code < dictionary.size(); ++code)
    texts.emplace_back(dictionary[code].as_text(), static_cast<uint32_t>(code));
  stable_merge_sort(texts, [](const auto& later, const auto& earlier) { return later.first < earlier.first; });
  std::vector<uint64_t> rank_of_code(dictionary.size());
  for (size_t i = 0; i < texts.size(); ++i) rank_of_code[texts[i].second] = i;
  out.count = texts.size();
  const uint32_t* codes = column.codes();
  for (size_t r = 0; r < column.size(); ++r) out.ranks[r] = column.is_blank(r) ? out.count : rank_of_code[codes[r]];
}

// The ranks of a compact column's key without its cells: false when only
// the cells can rank it (dense ranks, decimals past int64 at one scale).
bool compact_ranks(const values::TypedCells& column, bool dense, KeyRanks& out) {
  out.ranks.resize(column.size());
  const int64_t* words = column.words();
  switch (column.form()) {
    case values::TypedCells::Form::Text:
      compact_text_ranks(column, out);
      return true;
    case values::TypedCells::Form::Int:
    case values::TypedCells::Form::Date:
      return !dense && compact_offset_ranks(column, out, [&](size_t r) -> std::optional<int64_t> { return words[r]; });
    case values::TypedCells::Form::Decimal: {
      if (dense) return false;
      // As decimal_offset_ranks: every mantissa at the largest scale.
      uint32_t scale = 0;
      for (size_t r = 0; r < column.size(); ++r)
        if (!column.is_blank(r)) scale = std::max<uint32_t>(scale, column.scale_at(r));
      return compact_offset_ranks(column, out, [&](size_t r) {
        const int64_t word = words[r];
        const auto mantissa = static_cast<values::u128>(word < 0 ? -static_cast<values::i128>(word) : word);
        return mantissa_at_scale(mantissa, word < 0, scale - column.scale_at(r));
      });
    }
  }
  return false;
}

// One code per row whose order is the keys' order, and how many codes there
// are; none when the ranks overflow 64 bits.
struct RowCodes {
  std::vector<uint64_t> codes;
  uint64_t span = 1;
};

std::optional<RowCodes> row_codes(std::span<const SortKey> keys, std::span<const KeyKind> kinds, size_t n,
                                  bool dense) {
  RowCodes out;
  out.codes.assign(n, 0);
  KeyRanks key;
  for (size_t i = 0; i < keys.size(); ++i) {
    const values::TypedCells* compact = keys[i].column ? keys[i].column->typed() : nullptr;
    if (!compact || !compact_ranks(*compact, dense, key))
      rank_key(key_cells(keys[i]).first(n), kinds[i], dense, key);
    const uint64_t base = key.count + 1;  // the values and blank
    if (base == 0 || __builtin_mul_overflow(out.span, base, &out.span)) return std::nullopt;
    for (size_t r = 0; r < n; ++r) {
      uint64_t rank = key.ranks[r];
      if (keys[i].descending && rank < key.count) rank = key.count - 1 - rank;  // blanks stay last
      out.codes[r] = out.codes[r] * base + rank;
    }
  }
  return out;
}

std::vector<size_t> sorted_by_comparator(std::span<const SortKey> keys, size_t n) {
  std::vector<size_t> order(n);
  for (size_t r = 0; r < n; ++r) order[r] = r;
  stable_merge_sort(order, [&](size_t later, size_t earlier) {
    for (const SortKey& key : keys) {
      const Value& a = key.cells[later];
      const Value& b = key.cells[earlier];
      if (a.is_blank() || b.is_blank()) {
        if (a.is_blank() && b.is_blank()) continue;
        return b.is_blank();  // blanks last, whatever the direction
      }
      const std::partial_ordering c = compare_values(a, b);
      if (c == std::partial_ordering::less) return !key.descending;
      if (c == std::partial_ordering::greater) return key.descending;
    }
    return false;
  });
  return order;
}

// The rows in code order, ties in row order.
std::vector<size_t> sorted_by_code(RowCodes codes, size_t n) {
  std::vector<size_t> order(n);
  const auto row_bits = static_cast<unsigned>(std::bit_width(n - 1));
  const auto code_bits = static_cast<unsigned>(std::bit_width(codes.span - 1));
  if (row_bits + code_bits <= 64) {
    // Code and row in one word: the radix sort moves 8 bytes per row.
    std::vector<uint64_t> words = std::move(codes.codes);
    for (size_t r = 0; r < n; ++r) words[r] = (words[r] << row_bits) | r;
    radix_sort(words, row_bits, code_bits);
    const uint64_t row_mask = (uint64_t{1} << row_bits) - 1;
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<size_t>(words[i] & row_mask);
    return order;
  }
  struct Record {
    uint64_t code;
    uint32_t row;
  };
  std::vector<Record> records(n);
  for (size_t r = 0; r < n; ++r) records[r] = {codes.codes[r], static_cast<uint32_t>(r)};
  codes.codes = {};
  stable_merge_sort(records, [](const Record& later, const Record& earlier) { return later.code < earlier.code; });
  for (size_t i = 0; i < n; ++i) order[i] = records[i].row;
  return order;
}

}  // namespace

std::vector<size_t> sorted_rows(std::span<const SortKey> keys, size_t n) {
  if (n == 0) return {};
  // The comparator reads cells.
  const auto by_comparator = [&] {
    std::vector<SortKey> with_cells(keys.begin(), keys.end());
    for (SortKey& key : with_cells) key.cells = key_cells(key);
    return sorted_by_comparator(with_cells, n);
  };
  if (n > UINT32_MAX) return by_comparator();
  std::vector<KeyKind> kinds;
  for (const SortKey& key : keys) {
    if (const values::TypedCells* compact = key.column ? key.column->typed() : nullptr) {
      kinds.push_back(compact_kind(*compact));
      continue;
    }
    auto kind = key_kind(key_cells(key).first(n));
    if (!kind) return by_comparator();
    kinds.push_back(*kind);
  }
  // Offset ranks first; when their ranges multiply past 64 bits, the
  // narrower dense ranks of the same order.
  auto codes = row_codes(keys, kinds, n, false);
  if (!codes) codes = row_codes(keys, kinds, n, true);
  if (!codes) return by_comparator();
  return sorted_by_code(std::move(*codes), n);
}

}  // namespace zelk::eval
