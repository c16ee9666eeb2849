// groupby: one row per distinct value of a group column, with one aggregate
// (sum, avg, min, max or count) over another column of the group's rows.
//
// Groups are numbered in one pass (group_ids.h) with equality Value::eq
// (1.0 and 1.00 are one group, the int 1 and the decimal 1.0 two); no key
// text is built. Each group's aggregate equals what the sum, avg, min or max
// body gives on a column of the group's cells; sum and avg are computed for
// all groups at once (group_totals.h) wherever that gives the same.
#include <fmt/format.h>

#include <array>
#include <optional>

#include "engine/functions/aggregates/aggregate.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/tables/grouping/group_ids.h"
#include "engine/functions/tables/grouping/group_totals.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/aggregates/minmax.h"
#include "engine/runtime/string_map.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_verbs {

using syntax::Call;
using values::Kind;
using values::Table;
using values::TypeParam;

namespace {

constexpr std::array<std::string_view, 5> kAggregates = {"sum", "avg", "min", "max", "count"};

bool displays_any(std::string_view shown, std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts)
    if (shown == text) return true;
  return false;
}

std::string aggregate_list() {
  std::string out = "[";
  for (size_t i = 0; i < kAggregates.size(); ++i) {
    if (i > 0) out += ", ";
    out += values::debug_quoted(kAggregates[i]);
  }
  return out + "]";
}

// The text of a text literal argument, or none.
std::optional<std::string_view> literal_text(const Call& call, size_t index) {
  const auto* literal = call.args[index]->get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

// The first schema column named like `name` (ASCII case).
std::optional<size_t> schema_index(const Table& table, std::string_view name) {
  for (size_t i = 0; i < table.schema.size(); ++i)
    if (ascii_equal(table.schema[i].first, name)) return i;
  return std::nullopt;
}

size_t column_arg(const Table& table, std::string_view name) {
  const auto found = schema_index(table, name);
  if (!found) throw ExpressionError(fmt::format("groupby(): {} is not a column.", values::debug_quoted(name)));
  return *found;
}

std::string_view text_arg(const Value& value, std::string_view label) {
  if (!value.is_text()) throw ExpressionError(fmt::format("groupby()'s {} must be text.", label));
  return value.as_text();
}

EagerFn aggregate_body(std::string_view function) {
  if (function == "sum") return sum_impl;
  if (function == "avg") return avg_impl;
  return min_max_impl(function == "min" ? select_min : select_max);
}

// The kinds of GroupTotals a column of this type holds without complaint:
// a group whose cells are all of these makes a column value as the body
// would see it.
uint8_t accepted_kinds(const Type& type) {
  uint8_t kinds = 0;
  if (type.accepts(*values::flat_type_of(Value::integer(0)))) kinds |= GroupTotals::kInts;
  if (type.accepts(*values::flat_type_of(Value::decimal(values::Decimal())))) kinds |= GroupTotals::kDecimals;
  if (type.accepts(*values::flat_type_of(Value::blank()))) kinds |= GroupTotals::kBlanks;
  return kinds;
}

// Each group's aggregate: what the body gives on a column of the group's
// cells. sum and avg come from the column's GroupTotals where they have a
// result and the cells fit the column's type; every other group runs the
// body itself, in group order, so its value or error is the body's.
std::vector<Value> aggregates(const GroupIds& groups, const values::ColumnStore& column, const Type& type,
                              std::string_view name, std::string_view function) {
  const bool totals_apply = (function == "sum" || function == "avg") && column_path_enabled();
  std::optional<GroupTotals> totals;
  uint8_t accepted = 0;
  if (totals_apply) {
    totals = GroupTotals::of_column(column, groups.of_row, groups.count());
    accepted = accepted_kinds(type);
  }
  const EagerFn body = aggregate_body(function);
  GroupOrder order;
  std::vector<Value> out;
  out.reserve(groups.count());
  for (size_t g = 0; g < groups.count(); ++g) {
    values::poll_element(g);
    if (totals && (totals->kinds(g) & ~accepted) == 0) {
      if (std::optional<Value> fast = function == "sum" ? totals->sum(g) : totals->avg(g)) {
        out.push_back(std::move(*fast));
        continue;
      }
    }
    if (order.starts.empty()) order = group_order(groups);
    std::vector<Value> cells;
    cells.reserve(groups.sizes[g]);
    for (size_t at = order.starts[g]; at < order.starts[g + 1]; ++at) cells.push_back(column[order.rows[at]]);
    std::vector<Value> args;
    args.push_back(Value::column(values::Column::make(std::string(name), std::move(cells), type)));
    out.push_back(body(args));
  }
  return out;
}

}  // namespace

void validate_agg(syntax::Position position, std::string_view function, std::string_view shown) {
  if (function == "avg") {
    if (!displays_any(shown, {"int", "decimal", "currency", "tonnage", "percent", "complex"}))
      throw ExpressionError("avg() over a column requires a numeric, quantity, or complex column.", position);
  } else if (function == "sum") {
    if (!displays_any(shown, {"int", "decimal", "currency", "tonnage", "percent", "duration", "complex"}))
      throw ExpressionError("sum() over a column requires a compatible type.", position);
  } else if (function == "min" || function == "max") {
    if (!displays_any(shown,
                      {"int", "decimal", "date", "datetime", "time", "currency", "tonnage", "percent", "text", "fraction"}))
      throw ExpressionError(fmt::format("{}() over a column requires a compatible type.", function), position);
  }
}

std::string agg_result_label(std::string_view function, std::string_view shown) {
  if (function == "count") return "int";
  if (function == "avg" && (shown == "int" || shown == "decimal")) return "decimal";
  return std::string(shown);
}

Type groupby_result(const std::vector<Type>& args, const Call& call) {
  if (args[0].name() != "table" || !args[0].fields()) throw fail(call, "groupby()'s first argument must be a table.");
  const auto group = literal_text(call, 1);
  if (!group) throw fail(call, fmt::format("{}'s {} must be literal text.", call.name, "group column"));
  const auto column = literal_text(call, 2);
  if (!column) throw fail(call, fmt::format("{}'s {} must be literal text.", call.name, "aggregate column"));
  const auto function = literal_text(call, 3);
  if (!function) throw fail(call, fmt::format("{}'s {} must be literal text.", call.name, "aggregate function"));

  // When two names lower-case alike, the later column is the one found.
  StringMap<const TypeParam*> by_key;
  for (const TypeParam& f : *args[0].fields())
    if (!values::is_open_schema_marker(f)) by_key[values::unicode::to_lower(f.label.value_or(""))] = &f;
  const auto find = [&](std::string_view name) -> const TypeParam& {
    const auto found = by_key.find(values::unicode::to_lower(name));
    if (found == by_key.end()) throw no_such_column(call, name);
    return *found->second;
  };
  const TypeParam& key = find(*group);
  // The group column keeps its name, which may be the aggregate's.
  const auto grouped = [&](TypeParam aggregate) {
    if (ascii_equal(key.label.value_or(""), *aggregate.label))
      throw fail(call, two_columns_named("groupby", *aggregate.label));
    return Type::make("table", std::vector<TypeParam>{key, std::move(aggregate)});
  };
  if (*function == "count") return grouped(TypeParam(std::string("count"), Type::flat("int")));
  if (std::find(kAggregates.begin(), kAggregates.end(), *function) == kAggregates.end())
    throw fail(call, fmt::format("groupby()'s aggregate function must be one of {}.", aggregate_list()));
  const std::string& shown = as_str(find(*column).type);
  validate_agg(call.position, *function, shown);
  return grouped(TypeParam(fmt::format("{}_{}", *function, *column), Type::flat(agg_result_label(*function, shown))));
}

Value groupby_impl(std::vector<Value>& args) {
  if (!args[0].is(Kind::Table)) throw ExpressionError("groupby() requires a table.");
  const std::string_view group_name = text_arg(args[1], "group column");
  const std::string_view column_name = text_arg(args[2], "aggregate column");
  const std::string_view function = text_arg(args[3], "aggregate function");
  const Table& input = args[0].as_table();
  const size_t key_column = column_arg(input, group_name);

  const values::ColumnStore& keys = input.columns[key_column];
  const std::array<size_t, 1> key_columns{key_column};
  const GroupIds groups = group_ids(input, key_columns, KeyMatch::ByValue);
  std::vector<Value> key_cells;
  key_cells.reserve(groups.first_row.size());
  for (const size_t row : groups.first_row) key_cells.push_back(keys.value_at(row));

  std::vector<values::SchemaEntry> schema{input.schema[key_column]};
  std::vector<Value> results;
  if (function == "count") {
    schema.emplace_back("count", Type::flat("int"));
    for (const size_t size : groups.sizes) results.push_back(Value::integer(static_cast<int64_t>(size)));
  } else {
    const size_t c = column_arg(input, column_name);
    const Type& type = input.schema[c].second;
    schema.emplace_back(fmt::format("{}_{}", function, column_name), Type::flat(agg_result_label(function, as_str(type))));
    results = aggregates(groups, input.columns[c], type, column_name, function);
  }
  std::vector<values::ColumnStore> columns;
  columns.emplace_back(std::move(key_cells));
  columns.emplace_back(std::move(results));
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

}  // namespace zelk::eval::table_verbs
