// summarize: reading its arguments, the aggregate-shape walk, and the body.
//
// The body numbers the rows' groups in one pass (group_ids.h: the
// value-key equality, no key text per row), groups in the order their keys
// first appear. sum([c]) and avg([c]) of a column and count() are then
// computed for all groups at once from the group numbers (group_totals.h),
// without a column value per group. For any other expression it splits by
// group only the columns the expressions read, each in one pass in table
// order, and evaluates the expression once per group.
#include "engine/functions/tables/grouping/table_summarize.h"

#include "engine/functions/registry/own_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/runtime/evaluation.h"
#include "engine/functions/aggregates/aggregate.h"
#include "engine/functions/collections/collection.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/tables/grouping/group_ids.h"
#include "engine/functions/tables/grouping/group_totals.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/parser/tree_walks.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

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

// The rows of a table split into groups (group_ids.h); the whole table is
// one group, even without rows, when there are no group columns, and then
// no row carries a group number.
struct Groups {
  bool whole_table = false;
  GroupIds ids;
};

Groups group_rows(const Table& table, std::span<const size_t> key_columns) {
  Groups groups;
  if (key_columns.empty()) {
    groups.whole_table = true;
    groups.ids.sizes.push_back(table.row_count());
    return groups;
  }
  groups.ids = group_ids(table, key_columns, KeyMatch::ByKey);
  return groups;
}

// One column's cells split by group, each group's in row order. The table
// is read in order and each group's list filled at its end, so a column is
// read once whatever the number of groups.
std::vector<std::vector<Value>> cells_by_group(const values::ColumnStore& store, const Groups& groups) {
  std::vector<std::vector<Value>> out(groups.ids.count());
  if (groups.whole_table) {
    out.front() = store.cells();
    return out;
  }
  for (size_t g = 0; g < out.size(); ++g) out[g].reserve(groups.ids.sizes[g]);
  values::for_each_polled(store.size(), [&](size_t r) { out[groups.ids.of_row[r]].push_back(store[r]); });
  return out;
}

// An aggregate computed without a column value per group: sum([c]) or
// avg([c]) of a table column, where the call runs the built-in itself (no
// variable or column of its name, no argument rewrite), and count(), which
// is the group's number of rows. The sums and averages come from the
// column's GroupTotals; a group those give no result for runs the
// built-in's body over its cells, so every value and error is the
// built-in's own.
struct DirectAggregate {
  enum class Of { Sum, Avg, Rows } of = Of::Rows;
  size_t column = 0;
  syntax::Position position = 0;
};

std::optional<DirectAggregate> direct_aggregate(const Node& expression, const Table& table, const Environment& env) {
  if (!column_path_enabled()) return std::nullopt;
  if (const auto* reference = expression.get<Node::Column>(); reference && reference->name == kGroupRows)
    return DirectAggregate{DirectAggregate::Of::Rows, 0, reference->position};
  const auto* call = expression.get<Call>();
  if (!call || call->args.size() != 1) return std::nullopt;
  const bool sum = call->name == "sum";
  if (!sum && call->name != "avg") return std::nullopt;
  const auto* reference = call->args[0]->get<Node::Column>();
  if (!reference) return std::nullopt;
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
  return DirectAggregate{sum ? DirectAggregate::Of::Sum : DirectAggregate::Of::Avg, *column, call->position};
}

// The direct aggregates' columns: each column's totals, made once however
// many aggregates read it, and for the groups without a fast result, the
// group's cells in row order.
class DirectColumns {
 public:
  DirectColumns(const Table& table, const Groups& groups) : table_(table), groups_(groups) {}

  const GroupTotals& totals(size_t column) {
    auto found = totals_.find(column);
    if (found == totals_.end()) {
      const std::vector<size_t>& of_row = groups_.ids.of_row;
      found = totals_.emplace(column, GroupTotals::of_column(table_.columns[column], of_row, groups_.ids.count())).first;
    }
    return found->second;
  }

  // Valid until the next call.
  std::span<const Value> group_cells(size_t column, size_t group) {
    const std::vector<Value>& cells = table_.columns[column].cells();
    if (groups_.whole_table) return cells;
    if (order_.starts.empty()) order_ = group_order(groups_.ids);
    scratch_.clear();
    for (size_t at = order_.starts[group]; at < order_.starts[group + 1]; ++at)
      scratch_.push_back(cells[order_.rows[at]]);
    return scratch_;
  }

 private:
  const Table& table_;
  const Groups& groups_;
  std::unordered_map<size_t, GroupTotals> totals_;
  GroupOrder order_;
  std::vector<Value> scratch_;
};

Value direct_value(const DirectAggregate& aggregate, DirectColumns& columns, const Groups& groups, size_t group) {
  if (aggregate.of == DirectAggregate::Of::Rows) return Value::integer(static_cast<int64_t>(groups.ids.sizes[group]));
  const bool sum = aggregate.of == DirectAggregate::Of::Sum;
  const GroupTotals& totals = columns.totals(aggregate.column);
  if (std::optional<Value> fast = sum ? totals.sum(group) : totals.avg(group)) return std::move(*fast);
  const std::span<const Value> cells = columns.group_cells(aggregate.column, group);
  return sum ? sum_values(cells) : avg_values(cells);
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
  const ProvisionalCheck from_values;
  for (const auto& [name, expression] : pairs)
    types.push_back(check_types(*expression, variables, env.functions, &scope));
  return types;
}

}  // namespace

SummarizeShape summarize_shape(const Call& call, const FunctionTable& functions) {
  GroupsAndPairs read = groups_and_pairs(call, "summarize");
  SummarizeShape shape{std::move(read.groups), {}};
  shape.pairs.reserve(read.pairs.size());
  for (auto& [name, expression] : read.pairs)
    shape.pairs.emplace_back(values::to_snake_case(name),
                             rewrite_own_row_calls(expression, rewrite_group_count, functions));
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
  const SummarizeShape shape = summarize_shape(Call{"summarize", {args.begin(), args.end()}, 0}, env.functions);
  const Value subject = evaluate(*args[0], env, row);
  if (!subject.is(values::Kind::Table)) throw ExpressionError("summarize() requires a table.");
  const Table& table = subject.as_table();
  const std::vector<size_t> key_columns = column_indices(table, shape.groups);
  const Groups groups = group_rows(table, key_columns);
  const size_t group_count = groups.ids.count();

  std::vector<values::SchemaEntry> schema;
  std::vector<std::vector<Value>> columns;
  schema.reserve(key_columns.size() + shape.pairs.size());
  columns.reserve(schema.capacity());
  for (const size_t c : key_columns) {
    schema.push_back(table.schema[c]);
    std::vector<Value>& cells = columns.emplace_back();
    cells.reserve(group_count);
    for (const size_t first : groups.ids.first_row) cells.push_back(table.columns[c].value_at(first));
  }

  std::vector<std::vector<Value>> results(shape.pairs.size());
  for (auto& cells : results) cells.reserve(group_count);
  // The direct aggregates read their columns by group number; the other
  // expressions see each group's columns as column values.
  std::vector<std::optional<DirectAggregate>> direct(shape.pairs.size());
  NamedExpressions evaluated;
  for (size_t p = 0; p < shape.pairs.size(); ++p) {
    direct[p] = direct_aggregate(*shape.pairs[p].second, table, env);
    if (!direct[p]) evaluated.push_back(shape.pairs[p]);
  }
  DirectColumns direct_columns(table, groups);
  const GroupScopeLayout layout = group_scope_layout(table, evaluated);
  std::vector<std::vector<std::vector<Value>>> bound;  // per bound column, per group
  bound.reserve(layout.columns.size());
  for (const size_t c : layout.columns) bound.push_back(cells_by_group(table.columns[c], groups));
  for (size_t g = 0; g < group_count; ++g) {
    values::poll_element(g);
    std::optional<RowMap> scope;
    if (!evaluated.empty()) {
      std::vector<Value> scope_cells;
      scope_cells.reserve(layout.columns.size() + 1);
      for (size_t i = 0; i < layout.columns.size(); ++i) {
        const values::SchemaEntry& entry = table.schema[layout.columns[i]];
        scope_cells.push_back(
            Value::column(values::Column::make(entry.first, std::move(bound[i][g]), entry.second)));
      }
      scope_cells.push_back(Value::integer(static_cast<int64_t>(groups.ids.sizes[g])));
      scope.emplace(layout.keys, std::move(scope_cells));
    }
    for (size_t p = 0; p < shape.pairs.size(); ++p) {
      if (!direct[p]) {
        results[p].push_back(evaluate(*shape.pairs[p].second, env, &*scope));
        continue;
      }
      try {
        results[p].push_back(direct_value(*direct[p], direct_columns, groups, g));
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
