// extend over a table at run time: the partitions of the rows, the values of
// every window column, and the new columns computed row by row.
//
// Every window argument is evaluated once per row for the whole table (a
// bare column reference is read in place); each window column is built once
// and bound into the row cursor, so the expression reads it by name. Every
// row gets its partition's number in one pass, hashing the group cells
// themselves; a running sum of ints walks the table once with a sum per
// partition, the other windows take the partitions' rows one partition at a
// time. The input's columns are shared with the result.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "engine/functions/collections/collection.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/grouping/group_ids.h"
#include "engine/functions/tables/sort/merge_sort.h"
#include "engine/functions/registry/row_cursor.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/functions/tables/windows/window.h"
#include "engine/operators/resolve.h"
#include "engine/runtime/evaluation.h"
#include "engine/values/collection.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/cells_builder.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::window {

using syntax::Node;
using syntax::NodePtr;
using values::Table;

namespace {

// One operator applied many times to operands that mostly keep their
// types: the rule is looked up again only when a type changes.
class Operator {
 public:
  explicit Operator(std::string_view op) : op_(op) {}

  Value apply(const Value& left, const Value& right) {
    Type l = values::type_of(left);
    Type r = values::type_of(right);
    if (!kernel_ || !(l == left_) || !(r == right_)) {
      auto rule = ops::resolve_binary(op_, l, r);
      if (!rule) throw no_rule(op_, l, r);
      kernel_ = rule->kernel;
      left_ = std::move(l);
      right_ = std::move(r);
    }
    return kernel_(left, right);
  }

  static ExpressionError no_rule(std::string_view op, const Type& l, const Type& r) {
    return ExpressionError(fmt::format("Cannot apply {} to {} and {}.", op, l.to_string(), r.to_string()));
  }

 private:
  std::string_view op_;
  Type left_;
  Type right_;
  ops::BinaryKernel kernel_;
};

void shifted(const WindowCall& call, std::span<const size_t> rows, const ArgumentColumns& args,
             std::vector<Value>& column, bool ahead) {
  const std::vector<Value>& value = *args[0];
  const std::vector<Value>* fallback = args.size() > 1 ? args[1] : nullptr;
  const size_t m = rows.size();
  const uint64_t k = call.parameter;
  for (size_t p = 0; p < m; ++p) {
    const bool inside = ahead ? k < m - p : p >= k;
    if (inside) {
      column[rows[p]] = value[ahead ? rows[p + k] : rows[p - k]];
    } else if (fallback) {
      column[rows[p]] = (*fallback)[rows[p]];
    }
  }
}

void buckets(const WindowCall& call, std::span<const size_t> rows, std::vector<Value>& column) {
  const uint64_t m = rows.size();
  const uint64_t k = std::min<uint64_t>(call.parameter, std::max<uint64_t>(m, 1));
  const uint64_t q = m / k;
  const uint64_t s = m % k;
  size_t p = 0;
  for (uint64_t b = 1; b <= k; ++b) {
    const uint64_t size = b <= s ? q + 1 : q;
    for (uint64_t i = 0; i < size; ++i) column[rows[p++]] = Value::integer(static_cast<int64_t>(b));
  }
}

void ranks(const WindowCall& call, std::span<const size_t> rows, const ArgumentColumns& args,
           std::vector<Value>& column) {
  const std::vector<Value>& value = *args[0];
  std::vector<size_t> order;
  for (size_t r : rows)
    if (!value[r].is_blank()) order.push_back(r);
  const bool descending = call.descending;
  stable_merge_sort(order, [&](size_t later, size_t earlier) {
    const std::partial_ordering c = compare_values(value[later], value[earlier]);
    return descending ? c == std::partial_ordering::greater : c == std::partial_ordering::less;
  });
  const size_t count = order.size();
  int64_t rank = 0;
  int64_t dense = 0;
  for (size_t i = 0; i < count; ++i) {
    values::poll_element(i);
    const size_t r = order[i];
    if (i == 0 || compare_values(value[order[i - 1]], value[r]) != std::partial_ordering::equivalent) {
      rank = static_cast<int64_t>(i) + 1;
      ++dense;
    }
    if (call.name == "rank") {
      column[r] = Value::integer(rank);
    } else if (call.name == "dense_rank") {
      column[r] = Value::integer(dense);
    } else if (count == 1) {
      column[r] = Value::decimal(values::Decimal::from_i64(0));
    } else {
      const auto share = values::Decimal::from_i64(rank - 1).checked_div(
          values::Decimal::from_i64(static_cast<int64_t>(count) - 1));
      column[r] = Value::decimal(*share);
    }
  }
}

void running(const WindowCall& call, std::span<const size_t> rows, const ArgumentColumns& args,
             std::vector<Value>& column) {
  const std::vector<Value>& value = *args[0];
  const std::string& name = call.name;
  std::optional<Value> accumulator;
  int64_t count = 0;
  Operator plus("+");
  Operator divide("/");
  for (size_t walked = 0; const size_t r : rows) {
    values::poll_element(walked++);
    const Value& v = value[r];
    if (!v.is_blank()) {
      if (!accumulator) {
        accumulator = v;
      } else if (name == "running_min" || name == "running_max") {
        const std::partial_ordering c = compare_values(v, *accumulator);
        if (c == (name == "running_min" ? std::partial_ordering::less : std::partial_ordering::greater))
          accumulator = v;
      } else {
        accumulator = plus.apply(*accumulator, v);
      }
      ++count;
    }
    if (!accumulator) continue;
    column[r] = name == "running_avg" ? divide.apply(*accumulator, Value::integer(count)) : *accumulator;
  }
}

// What a running int sum reads of a row.
enum class IntCell { Int, Blank, Other };

// running_sum over ints and blanks, walked in table order with one int64
// sum per partition: `read(r, v)` says what row r holds (an int into v),
// `push(sum)` takes each row's sum (null before its partition's first
// int). False on any other value or an overflow, so the general walk takes
// over and fails exactly as it does alone.
template <class Read, class Push>
bool running_int_sums(const GroupIds& ids, Read read, Push push) {
  const size_t n = ids.of_row.size();
  std::vector<int64_t> sums(ids.count(), 0);
  std::vector<uint8_t> started(ids.count(), 0);
  for (size_t r = 0; r < n; ++r) {
    const size_t p = ids.of_row[r];
    int64_t v = 0;
    const IntCell cell = read(r, v);
    if (cell == IntCell::Other) return false;
    if (cell == IntCell::Int) {
      if (!started[p]) {
        sums[p] = v;
        started[p] = 1;
      } else if (__builtin_add_overflow(sums[p], v, &sums[p])) {
        return false;
      }
    }
    push(started[p] ? &sums[p] : nullptr);
  }
  return true;
}

// running_sum over cells, writing `column` (empty on entry) row after row:
// the values of the general walk, without a partition's rows scattered over
// the table or a type resolved per row; emptied when it gives up.
bool int_running_sum(const GroupIds& ids, const std::vector<Value>& value, std::vector<Value>& column) {
  values::reserve_cells(column, ids.of_row.size());
  const bool done = running_int_sums(
      ids,
      [&](size_t r, int64_t& v) {
        if (value[r].is_int()) {
          v = value[r].as_int();
          return IntCell::Int;
        }
        return value[r].is_blank() ? IntCell::Blank : IntCell::Other;
      },
      [&](const int64_t* sum) { column.push_back(sum ? Value::integer(*sum) : Value()); });
  if (!done) column.clear();
  return done;
}

void flags(const WindowCall& call, std::span<const size_t> rows, const ArgumentColumns& args,
           std::vector<Value>& column) {
  const std::vector<Value>& value = *args[0];
  const bool all = call.name == "running_all";
  bool flag = all;
  for (size_t r : rows) {
    const Value& v = value[r];
    if (v.is(values::Kind::Bool)) flag = all ? flag && v.as_bool() : flag || v.as_bool();
    column[r] = Value::boolean(flag);
  }
}

// int_running_sum over a compact int column, read as words and written
// as a compact column: the same values, without 32-byte cells on either
// side. None on an overflow, so the general walk takes over.
std::optional<values::ColumnStore> compact_int_running_sum(const GroupIds& ids, const values::TypedCells& value) {
  const int64_t* words = value.words();
  values::CellsBuilder column(ids.of_row.size());
  const bool done = running_int_sums(
      ids,
      [&](size_t r, int64_t& v) {
        if (value.is_blank(r)) return IntCell::Blank;
        v = words[r];
        return IntCell::Int;
      },
      [&](const int64_t* sum) { sum ? column.push_int(*sum) : column.push(Value()); });
  if (!done) return std::nullopt;
  return column.finish();
}

// The compact int column a window's only argument names, when it is one.
const values::TypedCells* compact_int_argument(const WindowCall& call, const RowCursor& cursor) {
  if (call.arguments.size() != 1) return nullptr;
  const auto* ref = call.arguments.front()->get<Node::Column>();
  if (!ref) return nullptr;
  const values::ColumnStore* store = cursor.column(row_key(ref->name));
  const values::TypedCells* compact = store ? store->typed() : nullptr;
  return compact && compact->form() == values::TypedCells::Form::Int ? compact : nullptr;
}

// runtime_element_type of a column's cells. A compact column holds values
// of one flat type and blanks, so its first row and its first row of the
// other sort give the types in the order the cells would.
Type column_element_type(const values::ColumnStore& store) {
  const values::TypedCells* compact = store.typed();
  if (!compact || compact->size() == 0) return runtime_element_type(store.cells());
  std::vector<Value> firsts{compact->at(0)};
  const bool first_blank = compact->is_blank(0);
  if (compact->has_blanks() || first_blank) {
    for (size_t r = 1; r < compact->size(); ++r) {
      if (compact->is_blank(r) != first_blank) {
        firsts.push_back(compact->at(r));
        break;
      }
    }
  }
  return runtime_element_type(firsts);
}

// The values of a window's stored arguments for every row: a bare
// reference to a bound column reads it in place, anything else is
// evaluated row by row.
struct Arguments {
  ArgumentColumns columns;
  std::vector<std::vector<Value>> evaluated;
};

Arguments argument_values(const WindowCall& call, RowCursor& cursor, size_t n, const Environment& env,
                          EvaluateCallback evaluate) {
  Arguments out;
  out.evaluated.reserve(call.arguments.size());
  for (const NodePtr& arg : call.arguments) {
    if (const auto* ref = arg->get<Node::Column>()) {
      if (const auto* store = cursor.column(row_key(ref->name))) {
        out.columns.push_back(&store->cells());
        continue;
      }
    }
    std::vector<Value>& values = out.evaluated.emplace_back();
    if (auto by_column = evaluate_by_column(*arg, cursor, n, env)) {
      values = by_column->take();
    } else {
      values.reserve(n);
      for (size_t r = 0; r < n; ++r) values.push_back(evaluate(*arg, env, &cursor.at(r)));
    }
    out.columns.push_back(&values);
  }
  return out;
}

// The value of a pair's rewritten expression for every row. An expression
// that is one bound column is that column: a window column is taken over,
// since nothing reads it after its pair.
values::ColumnStore column_values(const NodePtr& expression, RowCursor& cursor, size_t n, const Environment& env,
                                  EvaluateCallback evaluate, std::vector<values::ColumnStore>& window_columns,
                                  std::optional<Type>& element_type) {
  if (const auto* ref = expression->get<Node::Column>()) {
    if (const auto* store = cursor.column(row_key(ref->name))) {
      for (values::ColumnStore& window : window_columns)
        if (&window == store) return std::move(window);
      return *store;
    }
  }
  if (auto by_column = evaluate_by_column(*expression, cursor, n, env, &element_type)) return std::move(*by_column);
  std::vector<Value> values;
  zelk::values::reserve_cells(values, n);
  for (size_t r = 0; r < n; ++r) values.push_back(evaluate(*expression, env, &cursor.at(r)));
  return values;
}

}  // namespace

Value binary(std::string_view op, const Value& left, const Value& right) {
  const Type l = values::type_of(left);
  const Type r = values::type_of(right);
  auto rule = ops::resolve_binary(op, l, r);
  if (!rule) throw Operator::no_rule(op, l, r);
  return rule->kernel(left, right);
}

void compute_window(const WindowCall& call, std::span<const size_t> rows, const ArgumentColumns& arguments,
                    std::vector<Value>& column) {
  const std::string& name = call.name;
  if (name == "lag" || name == "lead") return shifted(call, rows, arguments, column, name == "lead");
  if (name == "row_number") {
    for (size_t p = 0; p < rows.size(); ++p) column[rows[p]] = Value::integer(static_cast<int64_t>(p) + 1);
    return;
  }
  if (name == "ntile") return buckets(call, rows, column);
  if (name == "rank" || name == "dense_rank" || name == "percent_rank") return ranks(call, rows, arguments, column);
  if (name == "running_all" || name == "running_any") return flags(call, rows, arguments, column);
  if (name.starts_with("running_")) return running(call, rows, arguments, column);
  throw ExpressionError(fmt::format("{}() is not a window function.", name));
}

// extend over a table without rows: its new columns have no cell to be
// typed by, and take the types the check gives them.
Value extend_without_rows(const Table& table, const syntax::Call& call, const Environment& env) {
  const Type extended = extended_table_type(call, Type::table_of(table.schema), env);
  std::vector<values::SchemaEntry> schema = table.schema;
  std::vector<values::ColumnStore> columns = table.columns;
  const std::vector<values::TypeParam>& fields = *extended.fields();
  for (size_t c = schema.size(); c < fields.size(); ++c) {
    schema.emplace_back(fields[c].label.value_or(std::string()), fields[c].type);
    columns.emplace_back();
  }
  return Value::table(Table::with_rules(Table::make(std::move(schema), std::move(columns)), table.rules));
}

Value extend_table(const Table& table, std::span<const NodePtr> args, const Environment& env,
                   EvaluateCallback evaluate) {
  const syntax::Call call{"extend", {args.begin(), args.end()}, 0};
  const ExtendShape shape = extend_shape(call);
  // A table typed by an open schema has columns its type did not name,
  // which the check could not test the new names against.
  for (const auto& [name, expression] : shape.pairs)
    if (table_verbs::column_position(table.schema, name)) throw ExpressionError(extend_name_taken(name));
  const size_t n = table.row_count();
  if (n == 0) return extend_without_rows(table, call, env);
  const std::vector<size_t> groups = column_indices(table, shape.groups);
  // Made when the first window call needs them: an extend without window
  // calls has no use for them.
  std::optional<GroupIds> ids;
  std::optional<GroupOrder> partitions;

  std::vector<values::SchemaEntry> schema = table.schema;
  std::vector<values::ColumnStore> columns = table.columns;
  columns.reserve(columns.size() + shape.pairs.size());
  // What every pair's expressions read: the table's columns (a table column
  // named like a window column only until the first pair's windows are
  // gone), then the new columns of the earlier pairs.
  std::vector<RowCursor::Binding> bindings = RowCursor::columns_of(table);
  for (size_t p = 0; p < shape.pairs.size(); ++p) {
    const auto& [name, expression] = shape.pairs[p];
    std::vector<WindowCall> windows;
    const NodePtr rewritten = extract_windows(expression, windows, env.functions);
    // Reserved, so each store stays where the scope's binding points.
    std::vector<values::ColumnStore> window_columns;
    window_columns.reserve(windows.size());
    std::vector<RowCursor::Binding> scope = bindings;
    for (size_t w = 0; w < windows.size(); ++w) {
      RowCursor cursor(scope);
      if (windows[w].name == "running_sum") {
        if (const values::TypedCells* compact = compact_int_argument(windows[w], cursor)) {
          if (!ids) ids = group_ids(table, groups, KeyMatch::ByKey);
          if (auto sums = compact_int_running_sum(*ids, *compact)) {
            scope.emplace_back(window_column(w), &window_columns.emplace_back(std::move(*sums)));
            continue;
          }
        }
      }
      const Arguments arguments = argument_values(windows[w], cursor, n, env, evaluate);
      std::vector<Value> column;
      if (!ids) ids = group_ids(table, groups, KeyMatch::ByKey);
      if (windows[w].name != "running_sum" || !int_running_sum(*ids, *arguments.columns[0], column)) {
        column.resize(n);
        if (!partitions) partitions = group_order(*ids);
        const std::span<const size_t> rows(partitions->rows);
        for (size_t i = 0; i < ids->count(); ++i)
          compute_window(windows[w], rows.subspan(partitions->starts[i], partitions->starts[i + 1] - partitions->starts[i]),
                         arguments.columns, column);
      }
      scope.emplace_back(window_column(w), &window_columns.emplace_back(std::move(column)));
    }
    RowCursor cursor(scope);
    std::optional<Type> known_type;
    values::ColumnStore values = column_values(rewritten, cursor, n, env, evaluate, window_columns, known_type);
    Type type = known_type ? std::move(*known_type) : column_element_type(values);
    schema.emplace_back(name, std::move(type));
    columns.push_back(std::move(values));
    if (p == 0) std::erase_if(bindings, [](const RowCursor::Binding& b) { return is_window_column(b.first); });
    // `columns` has room for every pair, so the store stays where it is.
    bindings.emplace_back(row_key(name), &columns.back());
  }
  return Value::table(Table::with_rules(Table::make(std::move(schema), std::move(columns)), table.rules));
}

}  // namespace zelk::eval::window
