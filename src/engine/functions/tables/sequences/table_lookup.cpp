// lookup: the first table with one column fetched from a reference table by
// key. Strict: every key must be found, and unless DuplicateKeys::Collect
// gathers them into arrays, every reference key must be unique.
//
// Keys match by value key (an int and an equal decimal differ, 90min and
// 1.5h match, a blank never matches the text "blank"), hashed from the cells
// themselves (a column at a time, before the index is built or probed): one
// pass over the reference table builds the index, one pass over the first
// table fetches, and no key text is built for a row. Display
// texts appear only in the messages.
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/formatting/format.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/key_index.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_verbs {

using syntax::Call;
using values::ErrorCategory;
using values::Kind;
using values::Table;
using values::TypeParam;

namespace {

// How many missing keys the message lists.
constexpr size_t kMissingKeysShown = 5;

// The text of a text literal argument, or none.
std::optional<std::string_view> literal_text(const Call& call, size_t index) {
  const auto* literal = call.args[index]->get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

std::string_view literal_name(const Call& call, size_t index, std::string_view label) {
  const auto text = literal_text(call, index);
  if (!text) throw fail(call, fmt::format("{}'s {} must be literal text.", call.name, label));
  return *text;
}

ExpressionError not_a_column(const Call& call, std::string_view name, std::string_view table) {
  return ExpressionError::with_category(
      fmt::format("lookup(): {} is not a column of the {}.", values::debug_quoted(name), table), ErrorCategory::Name,
      call.position);
}

size_t schema_index(const Table& table, std::string_view name) {
  if (const auto found = column_position(table.schema, name)) return *found;
  throw std::logic_error("lookup() names a column the check did not accept");
}

std::string already_has(std::string_view name) {
  return fmt::format("lookup(): the first table already has a column {}.", values::debug_quoted(name));
}

// The reference rows of each key, in reference row order: the first row of
// each key, and (when keys may repeat) for every row the next row with the
// same key.
class Index {
 public:
  static constexpr size_t kNone = KeyIndex::kNone;

  // With `unique`, the first key met a second time fails the call.
  Index(const Table& reference, size_t key_column, bool unique, std::string_view key_name)
      : keys_(reference, std::span<const size_t>(&key_column, 1)), first_(keys_.rows()) {
    const size_t rows = keys_.rows();
    const std::vector<size_t> hashes = keys_.hashes();
    std::vector<size_t> last;  // by a key's first row, the key's latest row so far
    if (!unique) {
      next_.assign(rows, kNone);
      last.assign(rows, kNone);
    }
    for (size_t row = 0; row < rows; ++row) {
      values::poll_element(row);
      if (row + kProbeAhead < rows) first_.prefetch(hashes[row + kProbeAhead]);
      const size_t first = first_.insert(hashes[row], row, [&](size_t j) { return keys_.same(row, keys_, j); });
      if (first == kNone) {
        if (!unique) last[row] = row;
        continue;
      }
      if (unique) {
        throw ExpressionError(fmt::format("lookup(): the reference table has more than one row with {} = {}.",
                                          key_name, values::format_result(keys_.value(0, row))));
      }
      next_[last[first]] = row;
      last[first] = row;
    }
  }

  void prefetch(size_t hash) const { first_.prefetch(hash); }
  // The first reference row of the probing key's row, or kNone.
  size_t first(const KeyColumns& probe, size_t row, size_t hash) const {
    return first_.find(hash, [&](size_t j) { return probe.same(row, keys_, j); });
  }
  size_t next(size_t row) const { return next_[row]; }

 private:
  KeyColumns keys_;
  KeyIndex first_;
  std::vector<size_t> next_;
};

// "x, y" of the first few distinct missing keys' display texts, sorted.
std::string missing_list(const std::unordered_set<Value, KeyHash, KeyEqual>& missing) {
  std::vector<std::string> shown;
  shown.reserve(missing.size());
  for (const Value& key : missing) shown.push_back(values::format_result(key));
  std::sort(shown.begin(), shown.end());
  std::string out;
  for (size_t i = 0; i < std::min(shown.size(), kMissingKeysShown); ++i) {
    if (i > 0) out += ", ";
    out += shown[i];
  }
  if (shown.size() > kMissingKeysShown) out += ", …";
  return out;
}

}  // namespace

bool duplicate_keys_arg(const Call& call) {
  if (call.args.size() < 6) return false;
  const auto* member = call.args[5]->get<syntax::Node::Member>();
  const auto* target = member ? member->target->get<syntax::Node::Name>() : nullptr;
  if (!target || target->name != "DuplicateKeys" || (member->raw_name != "Error" && member->raw_name != "Collect")) {
    throw fail(call, "lookup()'s sixth argument must be a literal 'DuplicateKeys::Error' or 'DuplicateKeys::Collect'.");
  }
  return member->raw_name == "Collect";
}

Type lookup_result(const std::vector<Type>& args, const Call& call) {
  if (args[0].name() != "table" || !args[0].fields() || args[2].name() != "table" || !args[2].fields())
    throw fail(call, "lookup()'s first argument must be a table.");
  const std::string_view key = literal_name(call, 1, "key column (second argument)");
  const std::string_view ref_key = literal_name(call, 3, "reference key column (fourth argument)");
  const std::string_view value = literal_name(call, 4, "value column (fifth argument)");
  const std::vector<TypeParam>& fields = *args[0].fields();
  const std::vector<TypeParam>& ref_fields = *args[2].fields();
  const auto key_type = column_type(fields, key);
  if (!key_type) throw not_a_column(call, key, "first table");
  const auto ref_key_type = column_type(ref_fields, ref_key);
  if (!ref_key_type) throw not_a_column(call, ref_key, "reference table");
  const auto fetched = column_name_and_type(ref_fields, value);
  if (!fetched) throw not_a_column(call, value, "reference table");
  if (!(*key_type == *ref_key_type)) {
    throw fail(call, fmt::format("lookup(): the key columns must be the same type ({} is {}, {} is {}).", key,
                                 as_str(*key_type), ref_key, as_str(*ref_key_type)));
  }
  if (column_type(fields, fetched->first)) throw fail(call, already_has(fetched->first));
  const bool collect = duplicate_keys_arg(call);
  std::vector<TypeParam> out = fields;
  out.emplace_back(fetched->first, collect ? Type::array_of(fetched->second) : fetched->second);
  return Type::make("table", std::move(out));
}

Value lookup_impl(std::vector<Value>& args) {
  if (!args[0].is(Kind::Table)) throw ExpressionError("lookup() requires a table.");
  if (!args[2].is(Kind::Table)) throw ExpressionError("lookup()'s reference requires a table.");
  bool collect = false;
  if (args.size() == 6) {
    if (!args[5].is(Kind::Enum) || args[5].as_enum().type_name != "DuplicateKeys")
      throw ExpressionError("lookup()'s sixth argument must be 'DuplicateKeys::Error' or 'DuplicateKeys::Collect'.");
    collect = args[5].as_enum().variant == "Collect";
  }
  const Table& input = args[0].as_table();
  const Table& reference = args[2].as_table();
  const std::string_view ref_key_name = args[3].as_text();
  const size_t key_column = schema_index(input, args[1].as_text());
  const size_t value_column = schema_index(reference, args[4].as_text());
  const values::ColumnStore& value_cells = reference.columns[value_column];
  const auto& [value_name, value_type] = reference.schema[value_column];
  // A first table typed by an open schema has columns its type did not
  // name, which the check could not test the name against.
  if (column_position(input.schema, value_name)) throw ExpressionError(already_has(value_name));

  const Index index(reference, schema_index(reference, ref_key_name), !collect, ref_key_name);
  const KeyColumns keys(input, std::span<const size_t>(&key_column, 1));
  const size_t rows = keys.rows();
  // Keys of a compact text column are numbers: each is looked up once, the
  // first time a row has it.
  constexpr size_t kNotLooked = Index::kNone - 1;
  std::vector<size_t> match_of_number(keys.key_numbers(), kNotLooked);
  const std::vector<size_t> hashes = match_of_number.empty() ? keys.hashes() : std::vector<size_t>();
  auto first = [&](size_t row) {
    if (match_of_number.empty()) {
      if (row + kProbeAhead < rows) index.prefetch(hashes[row + kProbeAhead]);
      return index.first(keys, row, hashes[row]);
    }
    size_t& match = match_of_number[keys.key_number(row)];
    if (match == kNotLooked) match = index.first(keys, row, keys.hash(row));
    return match;
  };
  std::unordered_set<Value, KeyHash, KeyEqual> missing;
  // Each row's reference row; with DuplicateKeys::Collect, each row's array
  // of matches.
  std::vector<size_t> found_rows;
  std::vector<Value> collected;
  if (collect)
    values::reserve_cells(collected, rows);
  else
    found_rows.reserve(rows);
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    const size_t found = first(row);
    if (found == Index::kNone) {
      missing.insert(keys.value(0, row));
      continue;
    }
    if (!missing.empty()) continue;  // the call fails; nothing more to fetch
    if (!collect) {
      found_rows.push_back(found);
      continue;
    }
    std::vector<Value> matches;
    for (size_t r = found; r != Index::kNone; r = index.next(r)) matches.push_back(value_cells.value_at(r));
    collected.push_back(Value::array(values::Array::make(std::move(matches), value_type)));
  }
  if (!missing.empty()) {
    throw ExpressionError(fmt::format("lookup(): {} {} not found in the reference table: {}", missing.size(),
                                      missing.size() == 1 ? "key" : "keys", missing_list(missing)));
  }
  std::vector<values::SchemaEntry> schema = input.schema;
  std::vector<values::ColumnStore> columns = input.columns;  // shared: the first table's cells are unchanged
  schema.emplace_back(value_name, collect ? Type::array_of(value_type) : value_type);
  // The fetched cells keep the reference column's form.
  if (collect)
    columns.emplace_back(std::move(collected));
  else
    columns.push_back(value_cells.gather(found_rows));
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

}  // namespace zelk::eval::table_verbs
