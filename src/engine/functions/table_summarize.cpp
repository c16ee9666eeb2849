// summarize: reading its arguments, the aggregate-shape walk, and the body.
//
// The body groups the rows in one pass through a hash map keyed by the rows'
// cells themselves (the value-key equality, no key text per row), numbering
// groups in the order their keys first appear. It then splits by group only
// the columns the expressions read, each in one pass in table order, so each
// referenced cell is copied once in all, and evaluates every expression
// once per group. sum([c]) and avg([c]) of a column read it in group order
// instead, one list for all groups, without a column value per group.
#include "engine/functions/table_summarize.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "engine/evaluator/calls.h"
#include "engine/evaluator/check.h"
#include "engine/functions/aggregate.h"
#include "engine/functions/collection.h"
#include "engine/functions/column_expression.h"
#include "engine/functions/helpers.h"
#include "engine/functions/table_helpers.h"
#include "engine/functions/value_hash.h"
#include "engine/parser/tree_walks.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/collection.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using syntax::Node;
using syntax::NodePtr;
using values::Table;

namespace {

bool is_aggregate_call(const Call& call) {
  static constexpr std::string_view kAggregates[] = {"sum",   "avg",   "min",  "max",
                                                     "count", "first", "last", "count_distinct"};
  return std::find(std::begin(kAggregates), std::end(kAggregates), call.name) != std::end(kAggregates);
}

// The rows of a table split into groups, numbered in the order their keys
// first appear: row r is in group group_of[r] (unless the whole table is one
// group), group g has sizes[g] rows, the first being first_row[g] (kept only
// when there are group columns).
struct Groups {
  bool whole_table = false;
  std::vector<size_t> group_of;
  std::vector<size_t> sizes;
  std::vector<size_t> first_row;
};

Groups group_rows(const Table& table, std::span<const size_t> key_columns) {
  const size_t n = table.row_count();
  Groups groups;
  if (key_columns.empty()) {
    // The whole table is one group, even without rows.
    groups.whole_table = true;
    groups.sizes.push_back(n);
    return groups;
  }
  std::unordered_map<RowRef, size_t, RowKeyHash, RowKeyEqual> index;
  groups.group_of.resize(n);
  for (size_t r = 0; r < n; ++r) {
    const auto [it, fresh] = index.try_emplace(RowRef{&table, key_columns, r}, groups.sizes.size());
    if (fresh) {
      groups.first_row.push_back(r);
      groups.sizes.push_back(0);
    }
    groups.group_of[r] = it->second;
    ++groups.sizes[it->second];
  }
  return groups;
}

// One column's cells split by group, each group's in row order. The table
// is read in order and each group's list filled at its end, so a column is
// read once whatever the number of groups.
std::vector<std::vector<Value>> cells_by_group(const values::ColumnStore& store, const Groups& groups) {
  std::vector<std::vector<Value>> out(groups.sizes.size());
  if (groups.whole_table) {
    out.front() = store.cells();
    return out;
  }
  for (size_t g = 0; g < out.size(); ++g) out[g].reserve(groups.sizes[g]);
  for (size_t r = 0; r < store.size(); ++r) out[groups.group_of[r]].push_back(store[r]);
  return out;
}

// An aggregate computed straight from a group's cells: sum([c]) or avg([c])
// of a table column, where the call runs the built-in itself (no variable or
// column of its name, no argument rewrite). Its value is the built-in's own
// over the group's cells, so no column value is made for it per group.
struct DirectAggregate {
  Value (*body)(std::span<const Value>) = nullptr;
  size_t column = 0;
  syntax::Position position = 0;
};

std::optional<DirectAggregate> direct_aggregate(const Node& expression, const Table& table, const Environment& env) {
  const auto* call = expression.get<Call>();
  if (!call || call->args.size() != 1 || !column_path_enabled()) return std::nullopt;
  Value (*body)(std::span<const Value>) = call->name == "sum"   ? &sum_values
                                          : call->name == "avg" ? &avg_values
                                                                : nullptr;
  const auto* reference = call->args[0]->get<Node::Column>();
  if (!body || !reference) return std::nullopt;
  const std::string key = row_key(reference->name);
  if (key == kGroupRows) return std::nullopt;
  std::optional<size_t> column;
  for (size_t c = 0; c < table.schema.size(); ++c) {
    const std::string name = row_key(table.schema[c].first);
    if (name == call->name) return std::nullopt;
    if (name == key) column = c;  // a later column of the same key wins
  }
  if (!column || env.variables.contains(call->name)) return std::nullopt;
  const FunctionSpec* entry = env.functions.find(call->name);
  if (!entry || !entry->is_builtin() || !entry->implementation.is_eager()) return std::nullopt;
  try {
    if (rewrite_evaluated_call(*call, *entry, env)) return std::nullopt;
  } catch (const ExpressionError&) {
    return std::nullopt;
  }
  return DirectAggregate{body, *column, call->position};
}

// The cells of a column in group order (group 0's rows in row order, then
// group 1's, ...), read through `order`, one list for all groups.
std::vector<Value> cells_in_group_order(const values::ColumnStore& store, std::span<const size_t> order) {
  std::vector<Value> cells;
  values::reserve_cells(cells, order.size());
  const Value* from = store.cells().data();
  for (const size_t r : order) cells.push_back(from[r]);
  return cells;
}

// The rows in group order, and where each group starts in it (one more
// start than there are groups).
std::pair<std::vector<size_t>, std::vector<size_t>> group_order(const Groups& groups, size_t rows) {
  std::vector<size_t> starts(groups.sizes.size() + 1, 0);
  for (size_t g = 0; g < groups.sizes.size(); ++g) starts[g + 1] = starts[g] + groups.sizes[g];
  std::vector<size_t> order(rows);
  if (groups.whole_table) {
    for (size_t r = 0; r < rows; ++r) order[r] = r;
    return {std::move(order), std::move(starts)};
  }
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  for (size_t r = 0; r < rows; ++r) order[next[groups.group_of[r]]++] = r;
  return {std::move(order), std::move(starts)};
}

// The row keys of every column reference in the expressions, closures
// included: only these columns need binding in a group's scope.
std::unordered_set<std::string> referenced_columns(const NamedExpressions& pairs) {
  std::unordered_set<std::string> keys;
  std::vector<const Node*> pending;
  for (const auto& [name, expression] : pairs) pending.push_back(expression.get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* column = node->get<Node::Column>()) keys.insert(row_key(column->name));
    for (const Node* child : syntax::child_nodes(*node)) pending.push_back(child);
  }
  return keys;
}

// The table columns a group's scope binds, by key, and the scope's keys:
// those columns' keys, then kGroupRows.
struct GroupScopeLayout {
  std::vector<size_t> columns;
  std::shared_ptr<const RowKeys> keys;
};

GroupScopeLayout group_scope_layout(const Table& table, const NamedExpressions& pairs) {
  const std::unordered_set<std::string> wanted = referenced_columns(pairs);
  std::vector<std::string> names;
  GroupScopeLayout layout;
  for (size_t c = 0; c < table.schema.size(); ++c) {
    std::string key = row_key(table.schema[c].first);
    if (key == kGroupRows || !wanted.contains(key)) continue;
    // A later column of the same lower-cased name replaces the earlier one.
    const auto seen = std::find(names.begin(), names.end(), key);
    if (seen != names.end()) {
      layout.columns[static_cast<size_t>(seen - names.begin())] = c;
      continue;
    }
    names.push_back(std::move(key));
    layout.columns.push_back(c);
  }
  names.emplace_back(kGroupRows);
  layout.keys = std::make_shared<const RowKeys>(std::move(names));
  return layout;
}

// With group columns and no rows there is no value to type a pair's column
// by: each is typed as the check types it, against this table's schema.
std::vector<Type> checked_pair_types(const Table& table, const NamedExpressions& pairs, const Environment& env) {
  VariableTypes variables;
  for (const auto& [name, value] : env.variables) variables.insert_or_assign(name, values::type_of(value));
  const RowScope scope = summarize_row_scope(table.schema);
  std::vector<Type> types;
  types.reserve(pairs.size());
  for (const auto& [name, expression] : pairs)
    types.push_back(check_types(*expression, variables, env.functions, &scope));
  return types;
}

}  // namespace

SummarizeShape summarize_shape(const Call& call) {
  GroupsAndPairs read = groups_and_pairs(call, "summarize");
  SummarizeShape shape{std::move(read.groups), {}};
  shape.pairs.reserve(read.pairs.size());
  for (auto& [name, expression] : read.pairs)
    shape.pairs.emplace_back(values::to_snake_case(name), syntax::rewrite_calls(expression, rewrite_group_count));
  return shape;
}

NodePtr rewrite_group_count(const Call& call) {
  if (call.name != "count" || !call.args.empty()) return nullptr;
  return syntax::make_node(Node::Column{std::string(kGroupRows), call.position});
}

namespace check_aggregate_shape {

void walk(const Node& node, bool inside_aggregate, std::string_view output) {
  // Depth first, children in order, without recursion: the first offending
  // reference in reading order is the one reported.
  std::vector<std::pair<const Node*, bool>> pending{{&node, inside_aggregate}};
  while (!pending.empty()) {
    const auto [current, inside] = pending.back();
    pending.pop_back();
    if (const auto* column = current->get<Node::Column>()) {
      if (!inside && column->name != kGroupRows) {
        throw values::ExpressionError(
            fmt::format("summarize()'s {} must aggregate [{}], as in sum([{}]); on its own it is the whole "
                        "group's column.",
                        values::debug_quoted(output), column->name, column->name),
            column->position);
      }
      continue;
    }
    const auto* call = current->get<Call>();
    const bool below = inside || (call && is_aggregate_call(*call));
    const std::vector<const Node*> children = syntax::child_nodes(*current);
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(*child, below);
  }
}

}  // namespace check_aggregate_shape

RowScope summarize_row_scope(std::span<const std::pair<std::string, Type>> columns) {
  RowScope scope;
  for (const auto& [name, type] : columns) scope.insert_or_assign(row_key(name), Type::column_of(name, type));
  scope.insert_or_assign(std::string(kGroupRows), Type::flat("int"));
  return scope;
}

Type summarize_result(const std::vector<Type>&, const Call& call) {
  throw fail(call, "summarize() is checked by the evaluator.");
}

Value summarize_impl(std::span<const NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                     const RowMap* row) {
  const SummarizeShape shape = summarize_shape(Call{"summarize", {args.begin(), args.end()}, 0});
  const Value subject = evaluate(*args[0], env, row);
  if (!subject.is(values::Kind::Table)) throw ExpressionError("summarize() requires a table.");
  const Table& table = subject.as_table();
  const std::vector<size_t> key_columns = column_indices(table, shape.groups);
  const Groups groups = group_rows(table, key_columns);
  const size_t group_count = groups.sizes.size();

  std::vector<values::SchemaEntry> schema;
  std::vector<std::vector<Value>> columns;
  schema.reserve(key_columns.size() + shape.pairs.size());
  columns.reserve(schema.capacity());
  for (const size_t c : key_columns) {
    schema.push_back(table.schema[c]);
    std::vector<Value>& cells = columns.emplace_back();
    cells.reserve(group_count);
    for (const size_t first : groups.first_row) cells.push_back(table.columns[c][first]);
  }

  std::vector<std::vector<Value>> results(shape.pairs.size());
  for (auto& cells : results) cells.reserve(group_count);
  // The direct aggregates read their column in group order, one list per
  // column; the other expressions see each group's columns as column values.
  std::vector<std::optional<DirectAggregate>> direct(shape.pairs.size());
  NamedExpressions evaluated;
  for (size_t p = 0; p < shape.pairs.size(); ++p) {
    direct[p] = direct_aggregate(*shape.pairs[p].second, table, env);
    if (!direct[p]) evaluated.push_back(shape.pairs[p]);
  }
  std::vector<size_t> order;
  std::vector<size_t> starts;
  std::vector<std::vector<Value>> reordered;
  std::unordered_map<size_t, std::span<const Value>> grouped;  // by table column
  for (const auto& aggregate : direct) {
    if (!aggregate || grouped.contains(aggregate->column)) continue;
    if (starts.empty()) std::tie(order, starts) = group_order(groups, table.row_count());
    const values::ColumnStore& store = table.columns[aggregate->column];
    if (groups.whole_table) {
      grouped.emplace(aggregate->column, store.cells());
      continue;
    }
    // The lists move as `reordered` grows; their cells stay where they are.
    reordered.push_back(cells_in_group_order(store, order));
    grouped.emplace(aggregate->column, reordered.back());
  }
  const GroupScopeLayout layout = group_scope_layout(table, evaluated);
  std::vector<std::vector<std::vector<Value>>> bound;  // per bound column, per group
  bound.reserve(layout.columns.size());
  for (const size_t c : layout.columns) bound.push_back(cells_by_group(table.columns[c], groups));
  for (size_t g = 0; g < group_count; ++g) {
    std::vector<Value> scope_cells;
    scope_cells.reserve(layout.columns.size() + 1);
    for (size_t i = 0; i < layout.columns.size(); ++i) {
      const values::SchemaEntry& entry = table.schema[layout.columns[i]];
      scope_cells.push_back(Value::column(values::Column::make(entry.first, std::move(bound[i][g]), entry.second)));
    }
    scope_cells.push_back(Value::integer(static_cast<int64_t>(groups.sizes[g])));
    const RowMap scope(layout.keys, std::move(scope_cells));
    for (size_t p = 0; p < shape.pairs.size(); ++p) {
      if (!direct[p]) {
        results[p].push_back(evaluate(*shape.pairs[p].second, env, &scope));
        continue;
      }
      const std::span<const Value> cells = grouped.at(direct[p]->column);
      try {
        results[p].push_back(direct[p]->body(cells.subspan(starts[g], groups.sizes[g])));
      } catch (ExpressionError& e) {
        e.at_if_unset(direct[p]->position);
        throw;
      }
    }
  }

  const std::vector<Type> empty_types =
      group_count == 0 ? checked_pair_types(table, shape.pairs, env) : std::vector<Type>{};
  for (size_t p = 0; p < shape.pairs.size(); ++p) {
    Type type = group_count == 0 ? empty_types[p] : runtime_element_type(results[p]);
    schema.emplace_back(shape.pairs[p].first, std::move(type));
    columns.push_back(std::move(results[p]));
  }
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

}  // namespace zelk::eval::table_ops
