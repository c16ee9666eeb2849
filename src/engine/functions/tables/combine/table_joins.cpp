// The joins: inner_join, left_join, semi_join and anti_join match the rows
// of two tables on equal key cells; cross_join pairs every row with every
// row.
//
// A key join indexes the second table once (its rows with equal keys chained
// in row order), then walks the first table in row order and looks each row
// up once, so its output order is that of the inputs. Keys are hashed and
// compared from the cells themselves; a blank key cell never matches.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "engine/formatting/format.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/key_index.h"
#include "engine/functions/registry/limits.h"
#include "engine/functions/tables/combine/table_combine.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"
#include "engine/values/unicode.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::ErrorCategory;
using values::Table;
using values::TypeParam;

namespace {

bool is_table_type(const Type& type) { return type.name() == "table" && type.fields(); }

std::optional<std::string_view> text_literal(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

// The second table's rows by key: `first` finds the first row of a key,
// `next` chains the later rows of the same key in ascending order.
class RightIndex {
 public:
  RightIndex(const Table& table, std::span<const size_t> keys)
      : keys_(table, keys),
        index_(table.row_count()),
        next_(table.row_count(), KeyIndex::kNone),
        length_(table.row_count(), 0) {
    const size_t n = table.row_count();
    const std::vector<size_t> hashes = keys_.hashes();
    std::vector<size_t> last(n, KeyIndex::kNone);
    for (size_t j = 0; j < n; ++j) {
      values::poll_element(j);
      if (j + kProbeAhead < n) index_.prefetch(hashes[j + kProbeAhead]);
      if (keys_.any_blank(j)) continue;
      const size_t first = index_.insert(hashes[j], j, [&](size_t other) { return keys_.same(j, keys_, other); });
      if (first == KeyIndex::kNone) {
        last[j] = j;
        length_[j] = 1;
      } else {
        next_[last[first]] = j;
        last[first] = j;
        ++length_[first];
      }
    }
  }

  void prefetch(size_t hash) const { index_.prefetch(hash); }
  // The first matching row of the probing row (of the first table's keys),
  // whose hash is `hash`, or kNone.
  size_t first_match(const KeyColumns& probe, size_t row, size_t hash) const {
    return index_.find(hash, [&](size_t j) { return probe.same(row, keys_, j); });
  }
  size_t next(size_t row) const { return next_[row]; }
  // The rows of the key whose first row is `first`. (Rows are numbered
  // below 2^32, so a count of them fits 32 bits.)
  size_t rows_of_key(size_t first) const { return length_[first]; }

 private:
  KeyColumns keys_;
  KeyIndex index_;
  std::vector<size_t> next_;
  std::vector<uint32_t> length_;
};

const Table& table_arg(const Value& value, std::string_view name) {
  if (!value.is(values::Kind::Table)) throw ExpressionError(fmt::format("{}() requires a table.", name));
  return value.as_table();
}

}  // namespace

std::vector<std::string> literal_key_arg(const Call& call, size_t index) {
  const syntax::Node& node = *call.args[index];
  if (const auto text = text_literal(node)) return {std::string(*text)};
  const auto* inner = node.get<Call>();
  std::vector<std::string> names;
  // An empty key list would match every row with every row, a cross join
  // without cross_join's bound, so it is refused like any other bad key
  // (the call check already refuses array() without arguments).
  if (inner && inner->name == "array" && !inner->args.empty()) {
    for (const auto& arg : inner->args) {
      const auto text = text_literal(*arg);
      if (!text) break;
      names.emplace_back(*text);
    }
    if (names.size() == inner->args.size()) return names;
  }
  throw fail(call, fmt::format("{}()'s key must be literal text, or array() of literal text for a compound key.",
                               call.name));
}

std::vector<std::string> key_names(const Value& value) {
  if (value.is_text()) return {std::string(value.as_text())};
  if (value.is(values::Kind::Array)) return text_values(value.as_array().values);
  return {};
}

Type join_result(const std::vector<Type>& args, const Call& call) {
  if (!is_table_type(args[0])) throw fail(call, fmt::format("{}()'s first argument must be a table.", call.name));
  if (!is_table_type(args[1])) throw fail(call, fmt::format("{}()'s second argument must be a table.", call.name));
  const auto& left = *args[0].fields();
  const auto& right = *args[1].fields();
  const std::vector<std::string> left_keys = literal_key_arg(call, 2);
  const bool named_right = call.args.size() == 4;
  const std::vector<std::string> right_keys = named_right ? literal_key_arg(call, 3) : left_keys;
  if (left_keys.size() != right_keys.size())
    throw fail(call, fmt::format("{}()'s two keys must name the same number of columns.", call.name));

  std::unordered_set<std::string> right_key_columns;
  for (size_t i = 0; i < left_keys.size(); ++i) {
    const auto l = table_verbs::column_name_and_type(left, left_keys[i]);
    if (!l) throw table_verbs::no_such_column(call, left_keys[i]);
    const auto r = table_verbs::column_name_and_type(right, right_keys[i]);
    if (!r) {
      throw ExpressionError::with_category(
          fmt::format("The second table has no column {}{}.", values::debug_quoted(right_keys[i]),
                      named_right ? "" : "; name its key with a fourth argument"),
          ErrorCategory::Name, call.position);
    }
    if (!(strip_blank(l->second) == strip_blank(r->second))) {
      throw fail(call, fmt::format("{}(): key {} is {} but {} is {}; key types must match.", call.name,
                                   values::debug_quoted(left_keys[i]), l->second.to_string(),
                                   values::debug_quoted(right_keys[i]), r->second.to_string()));
    }
    right_key_columns.insert(values::unicode::to_lower(r->first));
  }
  if (call.name == "semi_join" || call.name == "anti_join") return args[0];

  const bool left_join = call.name == "left_join";
  std::vector<TypeParam> fields = left;
  for (const TypeParam& f : right) {
    if (values::is_open_schema_marker(f)) {
      if (!is_open_schema(fields)) fields.push_back(f);
      continue;
    }
    const std::string name = f.label.value_or("");
    if (right_key_columns.contains(values::unicode::to_lower(name))) continue;
    if (table_verbs::column_type(left, name)) throw column_clash(call, name);
    fields.emplace_back(name, left_join ? optional(f.type) : f.type);
  }
  return Type::make("table", std::move(fields));
}

Value join_impl(std::string_view kind, std::vector<Value> args) {
  const std::string name = fmt::format("{}_join", kind);
  const Table& left = table_arg(args[0], name);
  const Table& right = table_arg(args[1], name);
  const std::vector<std::string> left_names = key_names(args[2]);
  const std::vector<std::string> right_names = args.size() == 4 ? key_names(args[3]) : left_names;
  const std::vector<size_t> left_keys = column_indices(left, left_names);
  const std::vector<size_t> right_keys = column_indices(right, right_names);
  // The second table's columns the result takes. A table typed by an open
  // schema may bring a column its type did not name, of a name the other
  // table has.
  std::vector<size_t> added;
  if (kind == "inner" || kind == "left") {
    for (size_t c = 0; c < right.schema.size(); ++c) {
      if (std::find(right_keys.begin(), right_keys.end(), c) != right_keys.end()) continue;
      if (table_verbs::column_position(left.schema, right.schema[c].first)) throw column_clash(right.schema[c].first);
      added.push_back(c);
    }
  }

  const RightIndex index(right, right_keys);
  const size_t n = left.row_count();
  const KeyColumns probe(left, left_keys);
  // Keys of compact text columns are numbers: each is looked up once, the
  // first time a row has it.
  constexpr size_t kNotLooked = KeyIndex::kNone - 1;
  std::vector<size_t> match_of_number(probe.key_numbers(), kNotLooked);
  const std::vector<size_t> hashes = match_of_number.empty() ? probe.hashes() : std::vector<size_t>();
  // Called for the rows in ascending order, which the fetching ahead assumes.
  auto first_match = [&](size_t i) {
    if (!match_of_number.empty()) {
      size_t& match = match_of_number[probe.key_number(i)];
      if (match == kNotLooked) match = probe.any_blank(i) ? KeyIndex::kNone : index.first_match(probe, i, probe.hash(i));
      return match;
    }
    if (i + kProbeAhead < n) index.prefetch(hashes[i + kProbeAhead]);
    if (probe.any_blank(i)) return KeyIndex::kNone;
    return index.first_match(probe, i, hashes[i]);
  };

  if (kind == "semi" || kind == "anti") {
    const bool want_match = kind == "semi";
    std::vector<size_t> rows;
    for (size_t i = 0; i < n; ++i) {
      values::poll_element(i);
      if ((first_match(i) != KeyIndex::kNone) == want_match) rows.push_back(i);
    }
    return Value::table(gather_rows(left, rows));
  }

  // Rows that share a key multiply: two tables of a few thousand rows on
  // one key make millions. The rows are counted, and the result's size
  // refused, before any row is gathered: every column of the first table
  // and every one of the second but its keys, each picked in its own form.
  const bool keep_unmatched = kind == "left";
  std::vector<size_t> firsts(n);
  RunBudget::AheadBytes rows = 0;
  for (size_t i = 0; i < n; ++i) {
    values::poll_element(i);
    firsts[i] = first_match(i);
    rows += firsts[i] == KeyIndex::kNone ? (keep_unmatched ? 1 : 0) : index.rows_of_key(firsts[i]);
  }
  RunBudget::AheadBytes bytes = 0;
  for (const auto& column : left.columns) bytes += column.gathered_bytes(rows, false);
  for (const size_t c : added) bytes += right.columns[c].gathered_bytes(rows, keep_unmatched);
  RunBudget::refuse_oversized(name + "()", bytes);
  std::vector<size_t> left_rows;
  std::vector<size_t> right_rows;
  left_rows.reserve(static_cast<size_t>(rows));
  right_rows.reserve(static_cast<size_t>(rows));
  for (size_t i = 0; i < n; ++i) {
    values::poll_element(i);
    size_t j = firsts[i];
    if (j == KeyIndex::kNone) {
      if (!keep_unmatched) continue;
      left_rows.push_back(i);
      right_rows.push_back(kNoRow);
      continue;
    }
    for (; j != KeyIndex::kNone; j = index.next(j)) {
      left_rows.push_back(i);
      right_rows.push_back(j);
    }
  }

  std::vector<values::SchemaEntry> schema = left.schema;
  std::vector<values::ColumnStore> columns;
  columns.reserve(left.columns.size() + right.columns.size());
  for (const auto& column : left.columns) columns.push_back(column.gather(left_rows));
  for (const size_t c : added) {
    const auto& [column_name, type] = right.schema[c];
    schema.emplace_back(column_name, keep_unmatched ? optional(type) : type);
    columns.push_back(right.columns[c].gather(right_rows));
  }
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

Type cross_join_result(const std::vector<Type>& args, const Call& call) {
  if (!is_table_type(args[0]) || !is_table_type(args[1])) throw fail(call, "cross_join() takes two tables.");
  std::vector<TypeParam> fields = *args[0].fields();
  for (const TypeParam& f : *args[1].fields()) {
    if (values::is_open_schema_marker(f)) {
      if (!is_open_schema(fields)) fields.push_back(f);
      continue;
    }
    const std::string name = f.label.value_or("");
    if (table_verbs::column_type(fields, name)) throw column_clash(call, name);
    fields.push_back(f);
  }
  return Type::make("table", std::move(fields));
}

Value cross_join_impl(std::vector<Value>& args) {
  const Table& left = table_arg(args[0], "cross_join");
  const Table& right = table_arg(args[1], "cross_join");
  for (const auto& [name, type] : right.schema)
    if (table_verbs::column_position(left.schema, name)) throw column_clash(name);
  const uint64_t n = left.row_count();
  const uint64_t m = right.row_count();
  // Refused before any output column exists: the product is checked by
  // division, so it cannot overflow either. Wide tables pass the row limit's
  // memory with far fewer rows, so the cells are refused as well.
  if (m != 0 && n > static_cast<uint64_t>(kMaxCrossJoinRows) / m) {
    throw ExpressionError::with_category(
        fmt::format("cross_join() would make more than {} rows.", values::format_with_commas(kMaxCrossJoinRows)),
        ErrorCategory::Value);
  }
  const RunBudget::AheadBytes cells = RunBudget::AheadBytes(n) * m * (left.columns.size() + right.columns.size());
  RunBudget::refuse_oversized("cross_join()", RunBudget::cell_bytes(cells));
  std::vector<values::SchemaEntry> schema = left.schema;
  schema.insert(schema.end(), right.schema.begin(), right.schema.end());
  std::vector<values::ColumnStore> columns;
  columns.reserve(schema.size());
  // First-table rows outermost: each first-table cell repeats once per
  // second-table row, and each second-table column repeats whole. A row
  // of the first table makes a whole second table's worth of cells: the
  // work watch is asked at each.
  for (const auto& column : left.columns) {
    std::vector<Value> cells;
    cells.reserve(n * m);
    for (const Value& cell : column) {
      values::poll_work();
      for (uint64_t j = 0; j < m; ++j) cells.push_back(cell);
    }
    columns.emplace_back(std::move(cells));
  }
  for (const auto& column : right.columns) {
    std::vector<Value> cells;
    cells.reserve(n * m);
    for (uint64_t i = 0; i < n; ++i) {
      values::poll_work();
      cells.insert(cells.end(), column.begin(), column.end());
    }
    columns.emplace_back(std::move(cells));
  }
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

}  // namespace zelk::eval::table_ops
