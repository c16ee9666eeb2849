#include "engine/functions/sort_order.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/functions/helpers.h"
#include "engine/functions/merge_sort.h"

namespace zelk::eval {

namespace {

using values::Kind;

// How a key column's values are read while ranking it.
enum class KeyKind { Int, Decimal, Text, Uniform };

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
    case Kind::Number:  // ints with decimals compare exactly
    case Kind::Fraction:
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Quantity:
      return KeyKind::Uniform;
    default:
      return std::nullopt;
  }
}

// Writes each row's dense rank (0 for the smallest value; blanks get the
// count of distinct values) and returns that count. `read` gives a cell's
// value as a T and `less` orders two Ts totally.
template <class T, class Read, class Less>
uint64_t rank_cells(std::span<const Value> cells, std::vector<uint64_t>& ranks, Read read, Less less) {
  std::vector<std::pair<T, uint32_t>> items;
  items.reserve(cells.size());
  for (size_t r = 0; r < cells.size(); ++r)
    if (!cells[r].is_blank()) items.emplace_back(read(cells[r]), static_cast<uint32_t>(r));
  stable_merge_sort(items, [&](const auto& later, const auto& earlier) { return less(later.first, earlier.first); });
  uint64_t distinct = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && less(items[i - 1].first, items[i].first)) ++distinct;
    ranks[items[i].second] = distinct;
  }
  if (!items.empty()) ++distinct;
  for (size_t r = 0; r < cells.size(); ++r)
    if (cells[r].is_blank()) ranks[r] = distinct;
  return distinct;
}

// rank_cells for texts: each distinct text is found once by hashing, and
// only the distinct texts are sorted, so few distinct texts (the usual key)
// cost one hash per row instead of a string comparison per merge step.
uint64_t rank_texts(std::span<const Value> cells, std::vector<uint64_t>& ranks) {
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::pair<std::string_view, uint32_t>> distinct;  // text, id
  for (size_t r = 0; r < cells.size(); ++r) {
    if (cells[r].is_blank()) continue;
    const std::string_view text = cells[r].as_text();
    const auto [at, added] = ids.try_emplace(text, static_cast<uint32_t>(distinct.size()));
    if (added) distinct.emplace_back(text, at->second);
    ranks[r] = at->second;
  }
  stable_merge_sort(distinct, [](const auto& later, const auto& earlier) { return later.first < earlier.first; });
  std::vector<uint64_t> rank_of_id(distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) rank_of_id[distinct[i].second] = i;
  const uint64_t count = distinct.size();
  for (size_t r = 0; r < cells.size(); ++r) ranks[r] = cells[r].is_blank() ? count : rank_of_id[ranks[r]];
  return count;
}

uint64_t rank_key(std::span<const Value> cells, KeyKind kind, std::vector<uint64_t>& ranks) {
  switch (kind) {
    case KeyKind::Int:
      return rank_cells<int64_t>(
          cells, ranks, [](const Value& v) { return v.as_int(); }, [](int64_t a, int64_t b) { return a < b; });
    case KeyKind::Decimal:
      return rank_cells<values::Decimal>(
          cells, ranks, [](const Value& v) { return v.as_decimal(); },
          [](const values::Decimal& a, const values::Decimal& b) { return a < b; });
    case KeyKind::Text:
      return rank_texts(cells, ranks);
    case KeyKind::Uniform:
      break;
  }
  return rank_cells<const Value*>(
      cells, ranks, [](const Value& v) { return &v; },
      [](const Value* a, const Value* b) { return compare_values(*a, *b) == std::partial_ordering::less; });
}

// One code per row whose order is the keys' order, or none when the keys
// cannot be ranked or their ranks overflow 64 bits.
std::optional<std::vector<uint64_t>> row_codes(std::span<const SortKey> keys, size_t n) {
  std::vector<KeyKind> kinds;
  for (const SortKey& key : keys) {
    auto kind = key_kind(key.cells.first(n));
    if (!kind) return std::nullopt;
    kinds.push_back(*kind);
  }
  std::vector<uint64_t> codes(n, 0);
  std::vector<uint64_t> ranks(n);
  uint64_t span = 1;  // the number of codes in use so far
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint64_t distinct = rank_key(keys[i].cells.first(n), kinds[i], ranks);
    const uint64_t base = distinct + 1;  // the values and blank
    if (__builtin_mul_overflow(span, base, &span)) return std::nullopt;
    for (size_t r = 0; r < n; ++r) {
      uint64_t rank = ranks[r];
      if (keys[i].descending && rank < distinct) rank = distinct - 1 - rank;  // blanks stay last
      codes[r] = codes[r] * base + rank;
    }
  }
  return codes;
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

}  // namespace

std::vector<size_t> sorted_rows(std::span<const SortKey> keys, size_t n) {
  if (n > UINT32_MAX) return sorted_by_comparator(keys, n);
  auto codes = row_codes(keys, n);
  if (!codes) return sorted_by_comparator(keys, n);
  struct Record {
    uint64_t code;
    uint32_t row;
  };
  std::vector<Record> records(n);
  for (size_t r = 0; r < n; ++r) records[r] = {(*codes)[r], static_cast<uint32_t>(r)};
  codes.reset();
  stable_merge_sort(records, [](const Record& later, const Record& earlier) { return later.code < earlier.code; });
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = records[i].row;
  return order;
}

}  // namespace zelk::eval
