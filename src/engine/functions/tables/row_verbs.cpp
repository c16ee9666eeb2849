// The row-expression built-ins: filter (rows of a table, elements of an
// array, column or lazy sequence), set_column (one column recomputed per
// row) and extend (new columns on a table, values on an array), and the
// registration of the three.
//
// Their row expression is checked in the row scope of the first argument;
// the bodies get the argument nodes and evaluate it a column at a time when
// it lifts, else once per row or element through one reused row map. A row expression sees only its own input's
// columns (or `_`), never an enclosing row's. Kept columns are shared with
// the result.
#include <fmt/format.h>

#include "engine/functions/collections/collection.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/higher_order/lazy.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/registry/row_cursor.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/tables/windows/window.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/collection.h"

namespace zelk::eval::table {

using syntax::Call;
using syntax::Node;
using syntax::NodePtr;
using values::Kind;
using values::Table;

namespace {

bool has_element_type(const Type& t) { return t.fields() && !t.fields()->empty(); }

bool is_true(const Value& v) { return v.is(Kind::Bool) && v.as_bool(); }

// --- filter ------------------------------------------------------------------

Type filter_result(const std::vector<Type>& args, const Call& call) {
  const Type& input = args[0];
  Type result;
  if (input.name() == "table") {
    result = input;
  } else if ((input.name() == "array" || input.name() == "column") && has_element_type(input)) {
    result = Type::array_of(input.fields()->front().type);
  } else if (input.name() == "lazy") {
    result = input;
  } else {
    throw fail(call, "filter()'s first argument must be a table, array, column, or lazy sequence.");
  }
  if (args[1].to_string() != "boolean") throw fail(call, "filter()'s row expression must be a boolean.");
  return result;
}

Value filter_table(const Table& input, const Node& predicate, const Environment& env, EvaluateCallback evaluate) {
  const size_t n = input.row_count();
  RowCursor cursor(RowCursor::columns_of(input));
  std::optional<std::vector<size_t>> kept = rows_where_by_column(predicate, cursor, n, env);
  if (!kept) {
    kept.emplace();
    for (size_t r = 0; r < n; ++r)
      if (is_true(evaluate(predicate, env, &cursor.at(r)))) kept->push_back(r);
  }
  if (kept->size() == n) return Value::table(input);
  std::vector<values::ColumnStore> columns;
  columns.reserve(input.columns.size());
  for (const values::ColumnStore& column : input.columns) columns.push_back(column.gather(*kept));
  return Value::table(Table::with_rules(Table::make(input.schema, std::move(columns)), input.rules));
}

// The kept elements as an array of the input's element type: a filter over
// array{int?} that happens to keep a blank first still holds ints after it.
Value filter_elements(const std::vector<Value>& items, const Type& element, const Node& predicate,
                      const Environment& env, EvaluateCallback evaluate) {
  RowMap row = RowMap::element(Value::blank());
  std::vector<Value> kept;
  for (const Value& item : items) {
    row.mutable_cell(0) = item;
    if (is_true(evaluate(predicate, env, &row))) kept.push_back(item);
  }
  return Value::array(values::Array::make(std::move(kept), element));
}

// Nothing runs now: the predicate becomes a stage that runs as the
// sequence is consumed. Its type errors surface here, at the call.
Value filter_lazy(Value sequence, const NodePtr& predicate, const Environment& env) {
  transformed_element_type(*predicate, env, sequence.as_lazy().element_type);
  sequence.mutable_lazy().transforms.push_back(build_transform(StageKind::Filter, predicate, env));
  return sequence;
}

Value filter_impl(std::span<const NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                  const RowMap* row) {
  Value input = evaluate(*args[0], env, row);
  const Node& predicate = *args[1];
  switch (input.kind()) {
    case Kind::Table: return filter_table(input.as_table(), predicate, env, evaluate);
    case Kind::Array: {
      const values::Array& array = input.as_array();
      return filter_elements(array.values, array.element_type, predicate, env, evaluate);
    }
    case Kind::Column: {
      const values::Column& column = input.as_column();
      return filter_elements(column.values, column.element_type, predicate, env, evaluate);
    }
    case Kind::Lazy: return filter_lazy(std::move(input), args[1], env);
    default: throw ExpressionError("filter() requires a table.");
  }
}

// --- set_column --------------------------------------------------------------

Type set_column_result(const std::vector<Type>& args, const Call& call) {
  if (!args[0].is_table()) throw fail(call, "set_column()'s first argument must be a table.");
  const auto* literal = call.args[1]->get<Node::Literal>();
  if (!literal || !literal->value.is_text()) throw fail(call, "set_column()'s column name must be literal text.");
  std::vector<values::TypeParam> fields = *args[0].fields();
  for (values::TypeParam& field : fields) {
    if (field.label && table_verbs::ascii_equal(*field.label, literal->value.as_text())) {
      field.type = args[2];
      return Type::make("table", std::move(fields));
    }
  }
  throw table_verbs::no_such_column(call, literal->value.as_text());
}

// A row's failure names the column and the row it happened in, keeping the
// inner error's category and position.
ExpressionError at_row(ExpressionError e, std::string_view column, size_t row) {
  std::string_view message = e.message;
  while (message.ends_with('.')) message.remove_suffix(1);
  e.message = fmt::format("{} (column {}, row {})", message, values::debug_quoted(column), row + 1);
  return e;
}

Value set_column_impl(std::span<const NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                      const RowMap* row) {
  const Value subject = evaluate(*args[0], env, row);
  if (!subject.is(Kind::Table)) throw ExpressionError("set_column() requires a table.");
  const Value name = evaluate(*args[1], env, row);
  if (!name.is_text()) throw ExpressionError("set_column()'s column name must be text.");
  const Table& input = subject.as_table();
  size_t target = 0;
  while (target < input.schema.size() && !table_verbs::ascii_equal(input.schema[target].first, name.as_text()))
    ++target;
  if (target == input.schema.size()) {
    throw ExpressionError::with_category(fmt::format("Table has no column {}.", values::debug_quoted(name.as_text())),
                                         values::ErrorCategory::Name);
  }
  const size_t n = input.row_count();
  RowCursor cursor(RowCursor::columns_of(input));
  values::ColumnStore column;
  std::optional<Type> element_type;
  if (auto by_column = evaluate_by_column(*args[2], cursor, n, env, &element_type)) {
    column = std::move(*by_column);
  } else {
    std::vector<Value> cells;
    values::reserve_cells(cells, n);
    for (size_t r = 0; r < n; ++r) {
      try {
        cells.push_back(evaluate(*args[2], env, &cursor.at(r)));
      } catch (ExpressionError& e) {
        throw at_row(std::move(e), name.as_text(), r);
      }
    }
    column = values::ColumnStore(std::move(cells));
  }
  std::vector<values::SchemaEntry> schema = input.schema;
  if (n > 0) schema[target].second = element_type ? std::move(*element_type) : runtime_element_type(column.cells());
  std::vector<values::ColumnStore> columns = input.columns;
  columns[target] = std::move(column);
  return Value::table(Table::with_rules(Table::make(std::move(schema), std::move(columns)), input.rules));
}

// --- extend ------------------------------------------------------------------

// extend over a table with known columns is checked by the evaluator's
// extend check; this rule covers arrays and tables of unknown columns.
Type extend_result(const std::vector<Type>& args, const Call& call) {
  const Type& input = args[0];
  if (input.name() == "array") {
    if (args.size() != 2) throw fail(call, "extend() on an array takes exactly one value or array.");
    if (!has_element_type(input)) throw fail(call, "extend() requires a typed array.");
    const Type& element = input.fields()->front().type;
    const Type& added = args[1];
    if (added.name() != "array") {
      if (!(added == element)) {
        throw fail(call, fmt::format("extend() cannot add {} to an array of {}.", added.to_string(),
                                     element.to_string()));
      }
      // One element, even where the value will be an array (a type
      // variable bound to an array type, an optional array): the run reads
      // this off the node rather than from the value.
      if (added.name() == Type::kTypeVar || added.is_union()) keep_proved_type(call.args[1]->checked, added);
    } else if (!has_element_type(added) || !(added.fields()->front().type == element)) {
      throw fail(call, "extend() cannot combine arrays with different element types.");
    }
    return input;
  }
  if (input.name() == "table") {
    if (args.size() != 3) throw fail(call, "extend() on a table takes a column name and expression.");
    const auto* literal = call.args[1]->get<Node::Literal>();
    if (!literal || !literal->value.is_text())
      throw fail(call, "extend()'s second argument must be a literal text column name.");
    const std::string name = values::to_snake_case(literal->value.as_text());
    if (name.empty())
      throw fail(call, "extend()'s new column name has no letters or digits to build a column name from.");
    std::vector<values::TypeParam> fields = input.fields().value_or(std::vector<values::TypeParam>{});
    for (const values::TypeParam& field : fields) {
      if (field.label && table_verbs::ascii_equal(*field.label, name)) throw fail(call, window::extend_name_taken(name));
    }
    fields.emplace_back(name, args[2]);
    return Type::make("table", std::move(fields));
  }
  throw fail(call, "extend() requires a table or array.");
}

// The value is one element to add where the check typed it as one (its
// type is no array type), whatever it holds; otherwise an array value is a
// whole array to append. An array held alone (an accumulator a fold handed
// over) grows in place, so one grown an element at a time costs linear
// time; any other is copied.
Value extend_array(Value input, const Node& added, const Environment& env, EvaluateCallback evaluate,
                   const RowMap* row) {
  Value value = evaluate(added, env, row);
  const syntax::CheckedType::Proved proved = added.checked.get();
  const bool whole = value.is(Kind::Array) && !(proved && proved.type->name() != "array");
  if (input.held_alone()) {
    // Its room never passes what one value may hold.
    values::Array& array = input.mutable_array();
    const size_t size = array.values.size() + (whole ? value.as_array().values.size() : 1);
    RunBudget::refuse_oversized("extend()", RunBudget::cell_bytes(size));
    RunBudget::grow_room(array.values, size, kMaxValueBytes / sizeof(Value));
    if (!whole) {
      array.append(std::span(&value, 1));
    } else {
      std::vector<Value> more = value.as_array().values;
      array.append(more);
    }
    return input;
  }
  const values::Array& array = input.as_array();
  std::vector<Value> items = array.values;
  if (whole) {
    const std::vector<Value>& more = value.as_array().values;
    items.insert(items.end(), more.begin(), more.end());
  } else {
    items.push_back(std::move(value));
  }
  return Value::array(values::Array::make(std::move(items), array.element_type));
}

Value extend_impl(std::span<const NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                  const RowMap* row) {
  Value input = evaluate(*args[0], env, row);
  if (input.is(Kind::Table)) {
    // Counted here, not around the whole call as the other verbs are: an
    // array grown a step at a time by extend makes no cells of a table,
    // and pays nothing for the count.
    const CountedCells counted("extend()");
    return window::extend_table(input.as_table(), args, env, evaluate);
  }
  if (input.is(Kind::Array) && args.size() >= 2) return extend_array(std::move(input), *args[1], env, evaluate, row);
  throw ExpressionError("extend() requires a table or array.");
}

}  // namespace

}  // namespace zelk::eval::table

namespace zelk::eval {

void register_table(FunctionTable& functions) {
  struct Row {
    const char* name;
    size_t min_args;
    std::optional<size_t> max_args;
    size_t row_argument;
    ResultTypeFn result;
    LazyFn body;
  };
  const Row rows[] = {
      {"filter", 2, 2, 1, table::filter_result, table::filter_impl},
      {"set_column", 3, 3, 2, table::set_column_result, table::set_column_impl},
      {"extend", 2, std::nullopt, 2, table::extend_result, table::extend_impl},
  };
  for (const Row& row : rows) {
    const bool counts_itself = std::string_view(row.name) == "extend";
    functions.insert(row.name, share(FunctionSpec::new_function(row.name, row.min_args, row.max_args, row.result,
                                                                counts_itself ? FunctionSpec::AnyBody(row.body)
                                                                              : counting_cells(row.name, row.body))
                                         .with_row_argument(row.row_argument)));
  }
}

}  // namespace zelk::eval
