// distinct and count_distinct: the distinct values of an array or column,
// and the distinct rows of a table.
//
// Sameness is the value key's, found in one pass through a KeyIndex whose
// items are positions into the input, so the kept elements and rows come in
// input order.

#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/key_index.h"
#include "engine/functions/tables/combine/table_combine.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::Table;

namespace {

bool is_sequence_type(const Type& type) { return type.name() == "array" || type.name() == "column"; }

// The cells of an array or column value, or none for any other value.
const std::vector<Value>* sequence_cells(const Value& value) {
  if (value.is(values::Kind::Array)) return &value.as_array().values;
  if (value.is(values::Kind::Column)) return &value.as_column().values;
  return nullptr;
}

// Calls `keep(i)` for each of the n positions whose value `at(i)` has not
// come before under the key equality; blanks are skipped when asked.
template <class At, class Keep>
void first_occurrences(size_t n, At at, bool skip_blanks, Keep keep) {
  std::vector<size_t> hashes(n);
  values::for_each_polled(n, [&](size_t i) { hashes[i] = key_hash(at(i)); });
  KeyIndex seen(n);
  for (size_t i = 0; i < n; ++i) {
    values::poll_element(i);
    if (i + kProbeAhead < n) seen.prefetch(hashes[i + kProbeAhead]);
    const Value& v = at(i);
    if (skip_blanks && v.is_blank()) continue;
    if (seen.insert(hashes[i], i, [&](size_t j) { return key_equal(v, at(j)); }) == KeyIndex::kNone) keep(i);
  }
}

Value distinct_values(const std::vector<Value>& cells, const Type& element_type) {
  std::vector<Value> kept;
  first_occurrences(
      cells.size(), [&](size_t i) -> const Value& { return cells[i]; }, false,
      [&](size_t i) { kept.push_back(cells[i]); });
  return Value::array(values::Array::make(std::move(kept), element_type));
}

Value distinct_rows(const Table& table, std::span<const Value> names) {
  std::vector<size_t> columns;
  const std::vector<std::string> chosen = text_values(names);
  if (chosen.empty()) {
    for (size_t c = 0; c < table.schema.size(); ++c) columns.push_back(c);
  } else {
    columns = column_indices(table, chosen);
  }
  const size_t n = table.row_count();
  const KeyColumns keys(table, columns);
  std::vector<size_t> kept;
  kept.reserve(n);
  if (keys.key_numbers() != 0) {
    // Keys of compact text columns are numbers: a flag per number.
    std::vector<bool> met(keys.key_numbers());
    for (size_t r = 0; r < n; ++r) {
      values::poll_element(r);
      const size_t number = keys.key_number(r);
      if (met[number]) continue;
      met[number] = true;
      kept.push_back(r);
    }
    return Value::table(gather_rows(table, kept));
  }
  {
    // Freed before the gather, which then reuses their pages instead of
    // faulting in fresh ones.
    const std::vector<size_t> hashes = keys.hashes();
    KeyIndex seen(n);
    for (size_t r = 0; r < n; ++r) {
      values::poll_element(r);
      if (r + kProbeAhead < n) seen.prefetch(hashes[r + kProbeAhead]);
      const size_t found = seen.insert(hashes[r], r, [&](size_t j) { return keys.same(r, keys, j); });
      if (found == KeyIndex::kNone) kept.push_back(r);
    }
  }
  return Value::table(gather_rows(table, kept));
}

}  // namespace

Type distinct_result(const std::vector<Type>& args, const Call& call) {
  const Type& subject = args[0];
  if (subject.name() == "table" && subject.fields()) {
    literal_column_args(call, field_names(subject));
    return subject;
  }
  if (is_sequence_type(subject)) {
    if (call.args.size() > 1) throw fail(call, "distinct() of an array or column takes no column names.");
    if (auto element = element_of(subject)) return Type::array_of(*element);
  }
  throw fail(call, "distinct()'s first argument must be a table.");
}

Value distinct_impl(std::vector<Value>& args) {
  const Value& subject = args[0];
  if (subject.is(values::Kind::Array)) return distinct_values(subject.as_array().values, subject.as_array().element_type);
  if (subject.is(values::Kind::Column))
    return distinct_values(subject.as_column().values, subject.as_column().element_type);
  if (subject.is(values::Kind::Table))
    return distinct_rows(subject.as_table(), std::span<const Value>(args).subspan(1));
  throw ExpressionError("distinct() requires a table.");
}

Type count_distinct_result(const std::vector<Type>& args, const Call& call) {
  if (!is_sequence_type(args[0])) throw fail(call, "count_distinct() takes an array or column.");
  return Type::flat("int");
}

Value count_distinct_impl(std::vector<Value>& args) {
  const std::vector<Value>* cells = sequence_cells(args[0]);
  if (!cells) throw ExpressionError("count_distinct() takes an array or column.");
  int64_t count = 0;
  first_occurrences(
      cells->size(), [&](size_t i) -> const Value& { return (*cells)[i]; }, true, [&](size_t) { ++count; });
  return Value::integer(count);
}

}  // namespace zelk::eval::table_ops
