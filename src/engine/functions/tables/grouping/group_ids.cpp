// Numbering the groups of a table's rows through one flat index of group
// numbers (key_index.h): a row's key is hashed once, compared only with the
// first row of a group of the same hash, and no key text is built. The
// walk polls the thread's work watch as it goes (work_poll.h).
#include "engine/functions/tables/grouping/group_ids.h"

#include <cstdint>
#include <string_view>

#include "engine/functions/registry/key_index.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/values/collection.h"
#include "engine/values/text_hash.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

using values::Value;

namespace {

// Room for this many groups before the index first grows; most groupings
// have a few, and the index doubles as it needs.
constexpr size_t kInitialGroups = 64;

// How many cells ahead of the one read the next is asked for: these passes
// are bound by reading a column of 32-byte cells, and asking early keeps
// more of those reads in flight.
constexpr size_t kReadAhead = 16;

uint64_t fold(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0xff51afd7ed558ccdULL;
  return h ^ (h >> 32);
}

// Every bit of the result depends on every bit of `h`: the index keeps and
// places slots by the hash's folded low half, which a product alone leaves
// depending on the low bits of its operands only.
uint64_t finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

// Equal cells (under either match) hash alike: an int only ever equals an
// int and a text a text, so those two kinds may hash their own way.
size_t cell_hash(const Value& v, KeyMatch match) {
  if (v.is_int()) return finish(static_cast<uint64_t>(v.as_int()));
  if (v.is_text()) return finish(values::text_bytes_hash(v.as_text()));
  return finish(match == KeyMatch::ByKey ? key_hash(v) : value_hash(v));
}

bool cell_same(const Value& a, const Value& b, KeyMatch match) {
  if (a.is_int()) return b.is_int() && a.as_int() == b.as_int();
  if (a.is_text()) return b.is_text() && a.as_text() == b.as_text();
  return match == KeyMatch::ByKey ? key_equal(a, b) : value_equal(a, b);
}

// Puts `row` in `group`, or in a new group numbered next when `group` is
// kNone (rows come in order, so a new group's first row is this one);
// whether the group is new. A new group is told to the watch when the
// count reaches what it asked for.
bool add_row(GroupIds& groups, size_t row, size_t group, GroupCountWatch* watch) {
  if (group != KeyIndex::kNone) {
    groups.of_row.push_back(group);
    ++groups.sizes[group];
    return false;
  }
  groups.of_row.push_back(groups.sizes.size());
  groups.sizes.push_back(1);
  groups.first_row.push_back(row);
  if (watch && groups.sizes.size() == watch->at) [[unlikely]]
    watch->at = watch->told(watch->at);
  return true;
}

// The group of the row whose key hashes to `hash`, a new one numbered next
// when `same` accepts none of the groups met; whether the group is new.
template <class Same>
bool place(GroupIds& groups, KeyIndex& index, size_t row, size_t hash, const Same& same, GroupCountWatch* watch) {
  return add_row(groups, row, index.insert(hash, groups.sizes.size(), same), watch);
}

// The groups of one key column in compact form: a text column's codes
// already number its distinct texts, so a group is a code's first row, and
// blanks form one group of their own; an int column's words are placed
// through the index like cells, without their 32-byte cells. Equal texts
// have one code and equal ints one word under either match.
GroupIds compact_group_ids(const values::TypedCells& column, GroupCountWatch* watch) {
  const size_t rows = column.size();
  GroupIds groups;
  groups.of_row.reserve(rows);
  size_t blank_group = KeyIndex::kNone;
  // The blank rows' group, numbered when the first blank comes.
  const auto add_blank = [&](size_t row) {
    const size_t fresh = groups.count();
    const bool is_new = add_row(groups, row, blank_group, watch);
    if (is_new) blank_group = fresh;
    return is_new;
  };
  if (column.form() == values::TypedCells::Form::Text) {
    std::vector<size_t> group_of_code(column.dictionary().size(), KeyIndex::kNone);
    const uint32_t* codes = column.codes();
    for (size_t row = 0; row < rows; ++row) {
      values::poll_element(row);
      if (column.is_blank(row)) {
        add_blank(row);
        continue;
      }
      size_t& group = group_of_code[codes[row]];
      const size_t fresh = groups.count();
      if (add_row(groups, row, group, watch)) group = fresh;
    }
    return groups;
  }
  KeyIndex index(kInitialGroups);
  std::vector<int64_t> keys;  // each group's int; unused for the blank group
  const int64_t* words = column.words();
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    if (column.is_blank(row)) {
      if (add_blank(row)) keys.push_back(0);
      continue;
    }
    const int64_t word = words[row];
    const auto same = [&](size_t group) { return group != blank_group && keys[group] == word; };
    if (place(groups, index, row, finish(static_cast<uint64_t>(word)), same, watch)) keys.push_back(word);
  }
  return groups;
}

}  // namespace

GroupIds group_ids(const values::Table& table, std::span<const size_t> key_columns, KeyMatch match,
                   GroupCountWatch* watch) {
  if (key_columns.size() == 1)
    if (const values::TypedCells* compact = table.columns[key_columns.front()].typed())
      if (compact->form() == values::TypedCells::Form::Text || compact->form() == values::TypedCells::Form::Int)
        return compact_group_ids(*compact, watch);
  const size_t rows = table.row_count();
  GroupIds groups;
  groups.of_row.reserve(rows);
  KeyIndex index(kInitialGroups);
  // Each group's key cells, side by side: a row is compared with these
  // rather than with its group's first row, which may lie anywhere in the
  // column.
  std::vector<Value> keys;
  std::vector<const Value*> columns;
  columns.reserve(key_columns.size());
  for (const size_t c : key_columns) columns.push_back(table.columns[c].cells().data());
  if (columns.size() == 1) {
    const Value* cells = columns.front();
    for (size_t row = 0; row < rows; ++row) {
      values::poll_element(row);
      if (row + kReadAhead < rows) __builtin_prefetch(&cells[row + kReadAhead]);
      const Value& cell = cells[row];
      const auto same = [&](size_t group) { return cell_same(keys[group], cell, match); };
      if (place(groups, index, row, cell_hash(cell, match), same, watch)) keys.push_back(cell);
    }
    return groups;
  }
  const size_t width = columns.size();
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    uint64_t hash = width;
    for (const Value* column : columns) hash = fold(hash, cell_hash(column[row], match));
    hash = finish(hash);
    const auto same = [&](size_t group) {
      for (size_t k = 0; k < width; ++k)
        if (!cell_same(keys[group * width + k], columns[k][row], match)) return false;
      return true;
    };
    if (place(groups, index, row, hash, same, watch))
      for (const Value* column : columns) keys.push_back(column[row]);
  }
  return groups;
}

GroupOrder group_order(const GroupIds& groups) {
  GroupOrder order;
  order.starts.assign(groups.count() + 1, 0);
  for (size_t g = 0; g < groups.count(); ++g) order.starts[g + 1] = order.starts[g] + groups.sizes[g];
  order.rows.resize(groups.of_row.size());
  std::vector<size_t> next(order.starts.begin(), order.starts.end() - 1);
  for (size_t row = 0; row < groups.of_row.size(); ++row) order.rows[next[groups.of_row[row]]++] = row;
  return order;
}

}  // namespace zelk::eval
