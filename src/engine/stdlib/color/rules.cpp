// The rule members: highlight and highlight_row (lazy: their predicate is a
// row expression run on the table's rows), scale_column, bars and clear.
// Each returns the table it was given with its rule list changed; the
// columns and their values are never touched.
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/stdlib/color/color.h"
#include "engine/stdlib/color/steps.h"

namespace zelk::stdlib::color {

using eval::EvaluateCallback;
using eval::FunctionSpec;
using syntax::Call;
using syntax::NodePtr;
using values::ErrorCategory;
using values::ExpressionError;

namespace {

// Gives a check-time refusal the Type category and the call's position. The run-time refusals
// below are made without a position.
ExpressionError type_error(std::string message, const Call& call) {
  return ExpressionError::with_category(std::move(message), ErrorCategory::Type, call.position);
}

// A color with an error set or with fields is refused too, not just types of another name.
bool is_exactly_color(const Type& type) { return !type.error_set() && !type.fields() && type.name() == "color"; }

// --- Check time ----------------------------------------------------------------

void require_table(const std::vector<Type>& args, const Call& call) {
  // The empty test comes first so that a call without arguments gets this message instead of a
  // read of args[0].
  if (args.empty() || !args[0].is_table()) throw type_error(fmt::format("{}() takes a table first.", call.name), call);
}

// One check serves both calls, with or without the text color: it runs from `first` to whatever
// was passed. highlight starts at 3, after table, column and predicate; highlight_row starts at 2.
void require_colors(const std::vector<Type>& args, size_t first, const Call& call) {
  for (size_t i = first; i < args.size(); ++i)
    if (!is_exactly_color(args[i]))
      throw type_error(fmt::format("{}()'s fill (and text color, if given) must be colors.", call.name), call);
}

Type highlight_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call);
  // Called for its refusals alone: the column must be literal text and exist in the table. Its
  // type doesn't matter here, because the predicate decides which rows are styled.
  rule_column(call, args[0]);
  if (args[2].name() != "boolean")
    throw type_error("color::highlight's predicate must be a boolean row expression, like [tons] > 100t.", call);
  require_colors(args, 3, call);
  // The table's own type is the result: adding a rule changes no column, so later calls in a chain
  // check against the same columns.
  return args[0];
}

Type highlight_row_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call);
  if (args[1].name() != "boolean") {
    throw type_error(
        "color::highlight_row's predicate must be a boolean row expression, like [status] == \"Cancelled\".", call);
  }
  require_colors(args, 2, call);
  return args[0];
}

Type scale_column_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call);
  // The column's type is looked up from the literal name, since the type of args[1] could only say
  // that it is text.
  const auto [name, type] = rule_column(call, args[0]);
  if (!is_scalable(type)) {
    throw type_error(fmt::format("color::scale_column colors a numeric column; {} is {}.", values::debug_quoted(name),
                                 type.to_string()),
                     call);
  }
  // The list must have exactly one type parameter, and that must be a plain color. How many colors
  // it holds isn't checked here; scale_column_body refuses fewer than two.
  const Type& list = args[2];
  const bool colors = (list.name() == "array" || list.name() == "column") && list.fields() &&
                      list.fields()->size() == 1 && is_exactly_color(list.fields()->front().type);
  if (!colors) throw type_error("color::scale_column's colors must be an array of colors, low to high.", call);
  return args[0];
}

Type bars_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call);
  const auto [name, type] = rule_column(call, args[0]);
  if (!is_scalable(type)) {
    throw type_error(fmt::format("color::bars draws a numeric column; {} is {}.", values::debug_quoted(name),
                                 type.to_string()),
                     call);
  }
  if (!is_exactly_color(args[2])) throw type_error("color::bars's bar color must be a color.", call);
  return args[0];
}

Type clear_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call);
  // With one argument there is no column to check and every rule goes. With two, the lookup runs
  // only to refuse a name that isn't literal or isn't in the table.
  if (args.size() == 2) rule_column(call, args[0]);
  return args[0];
}

// --- Run time ------------------------------------------------------------------

// The table argument, or "color::{member}() requires a table." (no category:
// the run gives it Value).
void require_table(const Value& value, std::string_view member) {
  if (!value.is(values::Kind::Table)) throw ExpressionError(fmt::format("color::{}() requires a table.", member));
}

// Takes the table by value, so callers move theirs in and get it back with the rule added. The
// rule goes to the end of the list, which keeps rules in the order of the calls.
Value with_rule(Value table, values::Rule rule) {
  table.mutable_table().rules.items.push_back(std::move(rule));
  return table;
}

// highlight (with a column, at node 1) and highlight_row (without): the
// predicate is the node after the column, the fill and the optional text
// colour follow it.
Value highlight(std::span<const NodePtr> args, const eval::Environment& env, EvaluateCallback evaluate,
                const eval::RowMap* row, bool whole_row) {
  // The table comes first because the predicate is tried on its rows. The arguments are nodes,
  // evaluated here one by one, so a failing predicate is reported before the fill is evaluated at
  // all.
  Value table = evaluate(*args[0], env, row);
  require_table(table, whole_row ? "highlight_row" : "highlight");
  std::optional<std::string> column;
  if (!whole_row) {
    column = std::string(evaluate(*args[1], env, row).as_text());
  }
  // Index of the predicate node; the fill is at + 1 and the text color at + 2. A highlight with 5
  // arguments has at = 2, fill 3 and text 4; a highlight_row with 3 has at = 1, fill 2 and no
  // text, since 3 > 3 fails.
  const size_t at = whole_row ? 1 : 2;
  // The node is handed over unevaluated, and `row` is left out: the predicate reads the rows of
  // this table, not the row this call may itself be running in.
  Predicate made = predicate(args[at], env, table.as_table(), evaluate);
  values::Highlight rule{std::move(made.function), std::move(made.source),
                         evaluate(*args[at + 1], env, row).as_color(), std::nullopt};
  if (args.size() > at + 2) rule.text = evaluate(*args[at + 2], env, row).as_color();
  // The rule holds its own copy of the environment through the predicate and nothing of the table,
  // so the table can be moved in the same expression. An unset column marks a whole-row rule.
  return with_rule(std::move(table), values::Rule{{}, std::move(column), std::move(rule)});
}

Value highlight_body(std::span<const NodePtr> args, const eval::Environment& env, EvaluateCallback evaluate,
                     const eval::RowMap* row) {
  return highlight(args, env, evaluate, row, false);
}

Value highlight_row_body(std::span<const NodePtr> args, const eval::Environment& env, EvaluateCallback evaluate,
                         const eval::RowMap* row) {
  return highlight(args, env, evaluate, row, true);
}

// The checks leave the column argument a literal text and the colours colours.
std::string column_text(const Value& value) { return std::string(value.as_text()); }

Value scale_column_body(std::vector<Value>& args) {
  // Runs before the table check, so too short a list is refused first. The stops keep the list's
  // order, low to high.
  std::vector<values::Color> stops = colors(elements_of(args[2]));
  if (stops.size() < 2) {
    throw ExpressionError::with_category("color::scale_column needs at least two colors, low to high.",
                                         ErrorCategory::Value);
  }
  require_table(args[0], "scale_column");
  return with_rule(std::move(args[0]), values::Rule{{}, column_text(args[1]), values::Scale{std::move(stops)}});
}

Value bars_body(std::vector<Value>& args) {
  require_table(args[0], "bars");
  return with_rule(std::move(args[0]), values::Rule{{}, column_text(args[1]), values::Bars{args[2].as_color()}});
}

Value clear_body(std::vector<Value>& args) {
  require_table(args[0], "clear");
  // A reference into the table still held by args[0]. without_column_rules builds a separate list
  // before the assignment replaces this one, so reading and overwriting the same rules doesn't
  // clash.
  values::Rules& rules = args[0].mutable_table().rules;
  rules = args.size() > 1 ? without_column_rules(rules, column_text(args[1])) : values::Rules{};
  // args[0] is an element of the caller's vector, not a local, so without the explicit move the
  // return would copy it.
  return std::move(args[0]);
}

}  // namespace

// Reads the syntax node instead of a value because the column's type is needed at check time,
// before anything is evaluated. A table type without fields counts as having no columns, so any
// name is then refused as missing.
std::pair<std::string, Type> rule_column(const Call& call, const Type& table) {
  const auto* literal = call.args.size() >= 2 ? call.args[1]->get<syntax::Node::Literal>() : nullptr;
  if (!literal || !literal->value.is_text())
    throw type_error(fmt::format("{}()'s column must be literal text, like \"tons\".", call.name), call);
  const std::string_view name = literal->value.as_text();
  auto found = eval::table_verbs::column_name_and_type(table.fields().value_or(std::vector<values::TypeParam>{}), name);
  if (!found) throw eval::table_verbs::no_such_column(call, name);
  return *found;
}

// Blank is dropped from a union first, so a column of int or blank is judged as int. If nothing
// but blank was in it, there is nothing to scale and the answer is false.
bool is_scalable(const Type& type) {
  Type plain = type;
  if (type.is_union() && type.fields()) {
    std::vector<Type> kept;
    for (const Type& member : type.members())
      if (member.name() != Type::kBlank) kept.push_back(member);
    if (kept.empty()) return false;
    plain = Type::union_of(kept);
  }
  static constexpr std::string_view kScalable[] = {"int",     "decimal",  "currency", "tonnage",
                                                   "percent", "fraction", "duration"};
  // A type that still has fields is refused even when its name is in the list above.
  if (plain.fields()) return false;
  for (std::string_view name : kScalable)
    if (plain.name() == name) return true;
  return false;
}

Members rule_members() {
  // Exactly one of `lazy` and `eager` is set; the lazy ones read their
  // predicate as a row expression over the table at `row_argument`.
  struct RuleRow {
    std::string_view name;
    // Both counts include the table. The result functions and bodies index up to min_args - 1
    // without checking the size, so lowering a minimum means changing them as well.
    size_t min_args, max_args;
    Type (*result)(const std::vector<Type>&, const Call&);
    Value (*lazy)(std::span<const NodePtr>, const eval::Environment&, EvaluateCallback, const eval::RowMap*);
    Value (*eager)(std::vector<Value>&);
    std::optional<size_t> row_argument;
  };
  static const RuleRow kRows[] = {
      {"highlight", 4, 5, highlight_result, highlight_body, nullptr, 2},
      {"highlight_row", 3, 4, highlight_row_result, highlight_row_body, nullptr, 1},
      {"scale_column", 3, 3, scale_column_result, nullptr, scale_column_body, std::nullopt},
      {"bars", 3, 3, bars_result, nullptr, bars_body, std::nullopt},
      {"clear", 1, 2, clear_result, nullptr, clear_body, std::nullopt},
  };
  Members list;
  for (const RuleRow& row : kRows) {
    // The spec carries the qualified name, such as "color::bars", while the list entry below keeps
    // the short "bars".
    std::string name = fmt::format("color::{}", row.name);
    FunctionSpec spec =
        row.lazy ? FunctionSpec::new_lazy(std::move(name), row.min_args, row.max_args, row.result, row.lazy)
                 : FunctionSpec::new_eager(std::move(name), row.min_args, row.max_args, row.result, row.eager);
    // Tests whether an index is set, not its value, so an index of 0 would count too.
    if (row.row_argument) spec = std::move(spec).with_row_argument(*row.row_argument);
    list.push_back({std::string(row.name), std::move(spec)});
  }
  return list;
}

}  // namespace zelk::stdlib::color
