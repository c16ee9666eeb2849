// profile: a description of a table, one row a column: its filled and blank
// cells, its distinct keys, and its smallest and largest cell as display
// texts.
//
// It costs what the figures cost, a pass or two over each column. A compact
// column is read as its words and codes, and only the two cells shown are
// ever made of it: profiling a loaded table makes none of its cells, and
// takes, beyond the table, one column's distinct keys at a time. A compact
// text column's keys are counted by its codes, a compact number column's
// whose words span few values by a bit for each value, any other column's
// by hashing its cells as distinct and the joins match them (KeyColumns).
// The smallest and largest cells come from one pass that keeps the first of
// the smallest and the last of the largest, where a stable sort ascending
// puts them; only a plain column whose cells are not all of one ordered kind
// is still sorted, since there pairs without an order leave the sorted
// list's ends to the row order.
#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/formatting/format.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/key_index.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/functions/tables/combine/table_combine.h"
#include "engine/functions/tables/sort/merge_sort.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::Kind;
using values::Table;
using values::TypedCells;

namespace {

// The keys a column's index has room for at first: it grows with the keys
// met, so the index of a column of few keys stays small and in cache.
constexpr size_t kFirstKeys = 1024;

// One column's figures: its filled (non-blank) cells, their distinct keys,
// and the display texts of the smallest and largest, or blanks.
struct Figures {
  int64_t filled = 0;
  int64_t distinct = 0;
  Value min = Value::blank();
  Value max = Value::blank();
};

Value shown(const Value& cell) { return Value::text(values::format_result(cell)); }

// The rows of the first smallest and the last largest filled cell, the two
// ends of a stable sort ascending in which `less(a, b)` puts row a's cell
// before row b's (a total preorder); none when no cell is filled.
template <class Filled, class Less>
std::optional<std::pair<size_t, size_t>> bounds(size_t rows, Filled filled, Less less) {
  std::optional<std::pair<size_t, size_t>> ends;
  for (size_t r = 0; r < rows; ++r) {
    values::poll_element(r);
    if (!filled(r)) continue;
    if (!ends) {
      ends.emplace(r, r);
      continue;
    }
    if (less(r, ends->first)) ends->first = r;
    if (!less(r, ends->second)) ends->second = r;
  }
  return ends;
}

// The number of distinct keys among the column's filled cells.
int64_t distinct_keys(const Table& table, size_t column) {
  const size_t at[] = {column};
  const KeyColumns keys(table, at);
  const size_t rows = keys.rows();
  KeyIndex seen(std::min(rows, kFirstKeys));
  // The hashes of the rows from the probing one on, fetched ahead.
  std::array<size_t, kProbeAhead> ahead{};
  for (size_t r = 0; r < std::min(rows, kProbeAhead); ++r) ahead[r] = keys.hash(r);
  int64_t count = 0;
  for (size_t r = 0; r < rows; ++r) {
    values::poll_element(r);
    size_t& slot = ahead[r % kProbeAhead];
    const size_t hash = slot;
    if (r + kProbeAhead < rows) {
      slot = keys.hash(r + kProbeAhead);
      seen.prefetch(slot);
    }
    if (keys.any_blank(r)) continue;
    if (seen.insert(hash, r, [&](size_t j) { return keys.same(r, keys, j); }) == KeyIndex::kNone) ++count;
  }
  return count;
}

// A compact text column: a column's distinct texts have a code each.
Figures text_figures(const TypedCells& typed) {
  const std::vector<Value>& texts = typed.dictionary();
  const uint32_t* codes = typed.codes();
  std::vector<bool> used(texts.size());
  values::for_each_polled(typed.size(), [&](size_t r) {
    if (!typed.is_blank(r)) used[codes[r]] = true;
  });
  Figures figures;
  figures.filled = static_cast<int64_t>(typed.size() - typed.blank_count());
  std::optional<size_t> low;
  std::optional<size_t> high;
  for (size_t code = 0; code < texts.size(); ++code) {
    if (!used[code]) continue;
    ++figures.distinct;
    const std::string_view text = texts[code].as_text();
    if (!low || text < texts[*low].as_text()) low = code;
    if (!high || text > texts[*high].as_text()) high = code;
  }
  if (low) {
    figures.min = shown(texts[*low]);
    figures.max = shown(texts[*high]);
  }
  return figures;
}

// The distinct words among a column's filled rows, between `low` and
// `high`, when a bit for each value between them takes no more than the
// words themselves (ids, days, quantities, prices in cents); none
// otherwise.
std::optional<int64_t> dense_distinct(const TypedCells& typed, int64_t low, int64_t high) {
  constexpr unsigned kBitsPerWord = 64;
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  if (span / kBitsPerWord >= typed.size()) return std::nullopt;
  std::vector<uint64_t> seen(span / kBitsPerWord + 1);
  const int64_t* words = typed.words();
  int64_t count = 0;
  values::for_each_polled(typed.size(), [&](size_t r) {
    if (typed.is_blank(r)) return;
    const uint64_t at = static_cast<uint64_t>(words[r]) - static_cast<uint64_t>(low);
    const uint64_t bit = uint64_t{1} << (at % kBitsPerWord);
    uint64_t& word = seen[at / kBitsPerWord];
    count += (word & bit) == 0 ? 1 : 0;
    word |= bit;
  });
  return count;
}

// A compact int, date or decimal column. Of one scale, its words order and
// match as its cells do; of mixed scales, its decimals are compared by
// value and matched by key.
Figures word_figures(const Table& table, size_t column, const TypedCells& typed) {
  Figures figures;
  figures.filled = static_cast<int64_t>(typed.size() - typed.blank_count());
  const int64_t* words = typed.words();
  const auto filled = [&](size_t r) { return !typed.is_blank(r); };
  std::optional<std::pair<size_t, size_t>> ends;
  std::optional<int64_t> distinct;
  if (typed.mixed_scales()) {
    const auto decimal = [&](size_t r) { return *values::Decimal::from_mantissa_scale(words[r], typed.scale_at(r)); };
    ends = bounds(typed.size(), filled, [&](size_t a, size_t b) { return decimal(a) < decimal(b); });
  } else {
    ends = bounds(typed.size(), filled, [&](size_t a, size_t b) { return words[a] < words[b]; });
    if (ends) distinct = dense_distinct(typed, words[ends->first], words[ends->second]);
  }
  if (!ends) return figures;
  figures.distinct = distinct ? *distinct : distinct_keys(table, column);
  figures.min = shown(typed.at(ends->first));
  figures.max = shown(typed.at(ends->second));
  return figures;
}

// The kind of cells compare_values orders among themselves as a total
// preorder (ints and decimals together, as numbers), or 0 for a kind it
// leaves pairs of without an order.
int ordered_kind(const Value& cell) {
  switch (cell.kind()) {
    case Kind::Number: return 1;
    case Kind::Text: return 2;
    case Kind::Date: return 3;
    case Kind::DateTime: return 4;
    case Kind::Time: return 5;
    case Kind::Quantity: return 6;
    case Kind::Fraction: return 7;
    default: return 0;
  }
}

// The smallest and largest of cells without one order among them: a stable
// sort of the filled cells, which counts an unordered pair as equal, when
// the first two have an order (or there is one); blanks otherwise.
std::pair<Value, Value> sorted_bounds(std::vector<const Value*> filled) {
  const bool orderable = filled.size() == 1 || (filled.size() >= 2 && compare_values(*filled[0], *filled[1]) !=
                                                                          std::partial_ordering::unordered);
  if (!orderable) return {Value::blank(), Value::blank()};
  stable_merge_sort(filled, [](const Value* later, const Value* earlier) {
    return compare_values(*later, *earlier) == std::partial_ordering::less;
  });
  return {shown(*filled.front()), shown(*filled.back())};
}

Figures plain_figures(const Table& table, size_t column) {
  const std::vector<Value>& cells = table.columns[column].cells();
  Figures figures;
  figures.distinct = distinct_keys(table, column);
  int kind = -1;  // the filled cells' one ordered kind, 0 when they have none
  values::for_each_polled(cells.size(), [&](size_t r) {
    if (cells[r].is_blank()) return;
    ++figures.filled;
    const int own = ordered_kind(cells[r]);
    kind = kind == -1 || kind == own ? own : 0;
  });
  if (kind > 0) {
    const auto ends = bounds(
        cells.size(), [&](size_t r) { return !cells[r].is_blank(); },
        [&](size_t a, size_t b) { return compare_values(cells[a], cells[b]) == std::partial_ordering::less; });
    figures.min = shown(cells[ends->first]);
    figures.max = shown(cells[ends->second]);
  } else if (kind == 0) {
    std::vector<const Value*> filled;
    filled.reserve(static_cast<size_t>(figures.filled));
    for (const Value& cell : cells)
      if (!cell.is_blank()) filled.push_back(&cell);
    std::tie(figures.min, figures.max) = sorted_bounds(std::move(filled));
  }
  return figures;
}

Figures column_figures(const Table& table, size_t column) {
  const TypedCells* typed = table.columns[column].typed();
  if (!typed) return plain_figures(table, column);
  if (typed->form() == TypedCells::Form::Text) return text_figures(*typed);
  return word_figures(table, column, *typed);
}

}  // namespace

Type profile_type() {
  const Type text = Type::flat("text");
  const Type count = Type::flat("int");
  const Schema schema = {{"column", text},     {"type", text},  {"count", count},         {"blanks", count},
                         {"distinct", count}, {"min", optional(text)}, {"max", optional(text)}};
  return Type::table_of(schema);
}

Type profile_result(const std::vector<Type>& args, const Call& call) {
  if (args[0].name() != "table" || !args[0].fields()) throw fail(call, "profile()'s first argument must be a table.");
  return profile_type();
}

Value profile_impl(std::vector<Value>& args) {
  if (!args[0].is(values::Kind::Table)) throw ExpressionError("profile() requires a table.");
  const Table& table = args[0].as_table();
  const Schema schema = named_fields(profile_type());
  std::vector<std::vector<Value>> out(schema.size());
  const size_t width = std::min(table.schema.size(), table.columns.size());
  for (size_t c = 0; c < width; ++c) {
    Figures figures = column_figures(table, c);
    out[0].push_back(Value::text(table.schema[c].first));
    out[1].push_back(Value::text(table.schema[c].second.to_string()));
    out[2].push_back(Value::integer(figures.filled));
    out[3].push_back(Value::integer(static_cast<int64_t>(table.columns[c].size()) - figures.filled));
    out[4].push_back(Value::integer(figures.distinct));
    out[5].push_back(std::move(figures.min));
    out[6].push_back(std::move(figures.max));
  }
  return Value::table(Table::make(schema, std::move(out)));
}

}  // namespace zelk::eval::table_ops
