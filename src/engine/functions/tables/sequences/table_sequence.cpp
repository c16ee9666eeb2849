// first and last; take, take_last and skip; index_of; sort_by. They pick or
// reorder the elements of an array or column (take also the rows of a
// table) and copy only what they keep.
#include <fmt/format.h>

#include <algorithm>
#include <compare>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/sort/merge_sort.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/sequences/table_sequence.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::ErrorCategory;
using values::Kind;
using values::Table;

namespace {

// The elements of an array or column; none for any other value.
std::span<const Value> elements_of(const Value& value) {
  if (value.is(Kind::Array)) return value.as_array().values;
  if (value.is(Kind::Column)) return value.as_column().values;
  return {};
}

// The element type of an array or column value; blank for any other value.
Type element_type_of(const Value& value) {
  if (value.is(Kind::Array)) return value.as_array().element_type;
  if (value.is(Kind::Column)) return value.as_column().element_type;
  return Type::flat("blank");
}

// The kept positions [begin, end) of a sequence of `length` elements.
struct Kept {
  size_t begin;
  size_t end;
};

Kept kept_positions(TakeMode mode, uint64_t count, size_t length) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, length));
  switch (mode) {
    case TakeMode::Take: return {0, n};
    case TakeMode::TakeLast: return {length - n, length};
    case TakeMode::Skip: return {n, length};
  }
  return {0, 0};
}

// The table's rows begin to end, with its schema and style rules: each
// column in its own form, counted so before any is made.
Table slice_rows(const Table& table, Kept kept, TakeMode mode) {
  const std::string_view maker = mode == TakeMode::Take ? "take()" : mode == TakeMode::TakeLast ? "take_last()" : "skip()";
  RunBudget::refuse_oversized(maker, picked_bytes(table, kept.end - kept.begin));
  std::vector<values::ColumnStore> columns;
  columns.reserve(table.columns.size());
  for (const values::ColumnStore& column : table.columns) columns.push_back(column.slice(kept.begin, kept.end));
  return Table::with_rules(Table::make(table.schema, std::move(columns)), table.rules);
}

// sort_by's order of two keys: whether `later` goes before `earlier`. A
// blank key goes after every other key in both directions; keys without an
// order count as equal.
bool key_goes_before(const Value& later, const Value& earlier, bool descending) {
  if (later.is_blank() || earlier.is_blank()) return !later.is_blank();
  const std::partial_ordering c = compare_values(later, earlier);
  return descending ? c == std::partial_ordering::greater : c == std::partial_ordering::less;
}

}  // namespace

// --- first, last -----------------------------------------------------------

Type first_last_result(const std::vector<Type>& args, const Call& call) {
  if (auto element = element_of(args[0])) return *element;
  throw fail(call, fmt::format("{}() takes an array or column.", call.name));
}

EagerFn first_last_impl(std::string name) {
  return [name = std::move(name)](std::vector<Value>& args) -> Value {
    if (!args[0].is(Kind::Array) && !args[0].is(Kind::Column))
      throw ExpressionError(fmt::format("{}() takes an array or column.", name));
    const std::span<const Value> items = elements_of(args[0]);
    if (items.empty())
      throw ExpressionError::with_category(fmt::format("{}() of an empty sequence.", name), ErrorCategory::Index);
    return name == "first" ? items.front() : items.back();
  };
}

// --- take, take_last, skip -------------------------------------------------

Type take_result(const std::vector<Type>& args, const Call& call) {
  if (args[1].to_string() != "int") throw fail(call, fmt::format("{}()'s count must be an int.", call.name));
  if (args[0].name() == "table" && args[0].fields()) return args[0];
  if (auto element = element_of(args[0])) return Type::array_of(*element);
  throw fail(call, fmt::format("{}() takes a table, array or column, then a count.", call.name));
}

Value take_impl(std::vector<Value> args, TakeMode mode) {
  if (!args[1].is_int() || args[1].as_int() < 0)
    throw ExpressionError::with_category("The count must be 0 or more.", ErrorCategory::Value);
  const auto count = static_cast<uint64_t>(args[1].as_int());
  if (args[0].is(Kind::Table)) {
    const Table& table = args[0].as_table();
    return Value::table(slice_rows(table, kept_positions(mode, count, table.row_count()), mode));
  }
  const std::span<const Value> items = elements_of(args[0]);
  const Kept kept = kept_positions(mode, count, items.size());
  std::vector<Value> out(items.begin() + static_cast<std::ptrdiff_t>(kept.begin),
                         items.begin() + static_cast<std::ptrdiff_t>(kept.end));
  return Value::array(values::Array::make(std::move(out), element_type_of(args[0])));
}

Table take_rows(const Table& table, std::span<const size_t> rows) {
  std::vector<values::ColumnStore> columns;
  columns.reserve(table.columns.size());
  for (const values::ColumnStore& column : table.columns) {
    std::vector<Value> cells;
    cells.reserve(rows.size());
    for (const size_t r : rows) cells.push_back(column[r]);
    columns.emplace_back(std::move(cells));
  }
  return Table::with_rules(Table::make(table.schema, std::move(columns)), table.rules);
}

// --- index_of ----------------------------------------------------------------

Type index_of_result(const std::vector<Type>& args, const Call& call) {
  const auto element = element_of(args[0]);
  if (!element) throw fail(call, "index_of() takes an array or column, then the value to find.");
  if (!(strip_blank(*element) == strip_blank(args[1]))) {
    throw fail(call, fmt::format("index_of() looks for {} values, not {}.", as_str(*element), as_str(args[1])));
  }
  return optional(Type::flat("int"));
}

Value index_of_impl(std::span<Value> args) {
  const std::span<const Value> items = elements_of(args[0]);
  for (size_t i = 0; i < items.size(); ++i) {
    values::poll_element(i);
    if (key_equal(items[i], args[1])) return Value::integer(static_cast<int64_t>(i));
  }
  return Value::blank();
}

// --- sort_by -----------------------------------------------------------------

Type sort_by_result(const std::vector<Type>& args, const Call& call) {
  const auto element = element_of(args[0]);
  if (!element || !element_of(args[1])) throw fail(call, "sort_by() takes the values, then an array or column of keys.");
  if (args.size() == 3) {
    const auto* literal = call.args[2]->get<syntax::Node::Literal>();
    const bool direction = literal && literal->value.is_text() &&
                           (literal->value.as_text() == "asc" || literal->value.as_text() == "desc");
    if (!direction) throw fail(call, "sort_by()'s direction must be \"asc\" or \"desc\".");
  }
  return Type::array_of(*element);
}

Value sort_by_impl(std::vector<Value>& args) {
  const std::span<const Value> items = elements_of(args[0]);
  const std::span<const Value> keys = elements_of(args[1]);
  if (items.size() != keys.size()) {
    throw ExpressionError::with_category(
        fmt::format("sort_by() needs one key per value ({} values, {} keys).", items.size(), keys.size()),
        ErrorCategory::Value);
  }
  const bool descending = args.size() == 3 && args[2].is_text() && args[2].as_text() == "desc";
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  stable_merge_sort(order, [&](size_t later, size_t earlier) {
    return key_goes_before(keys[later], keys[earlier], descending);
  });
  std::vector<Value> sorted;
  sorted.reserve(order.size());
  for (const size_t i : order) sorted.push_back(items[i]);
  return Value::array(values::Array::make(std::move(sorted), element_type_of(args[0])));
}

}  // namespace zelk::eval::table_ops
