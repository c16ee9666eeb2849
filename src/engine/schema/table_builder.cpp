// table_from_editor_state. Each stage collects its problems and the first
// stage that finds any ends the build, so a bad type name reports nothing
// about cells. Cells are read, never run; a formula is parsed as one
// expression and runs with the built-in functions only (no file functions,
// no project modules), every formula of a table under one budget.
#include "engine/schema/table_builder.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/parser/parser.h"
#include "engine/values/unicode.h"
#include "engine/schema/cell_cast.h"
#include "engine/schema/editor_types.h"
#include "engine/schema/formula.h"
#include "engine/schema/limits.h"

namespace zelk::table_workbench {

namespace {

using values::ExpressionError;
using values::Table;
using values::Type;
using values::Value;
using values::unicode::trim_white_space;

// An accepted column specification; an empty formula makes an input column.
struct ColumnRecord {
  size_t index = 0;
  std::string name;
  Type type;
  std::string formula;

  bool computed() const { return !formula.empty(); }
};

// Stage 1: every specification examined; a name counts as seen even when
// its type turns out bad.
std::vector<ColumnRecord> column_records(const std::vector<ColumnSpec>& schema, Problems& problems) {
  std::vector<ColumnRecord> records;
  records.reserve(schema.size());
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < schema.size(); ++i) {
    // A check that opens a file of half a million columns stops here once
    // past its time.
    eval::RunBudget::poll_here();
    std::string name(trim_white_space(schema[i].name));
    const std::string type_name = values::unicode::to_lower(trim_white_space(schema[i].type));
    if (name.empty()) {
      problems.add(ColumnProblem{i, "Column name cannot be empty."});
      continue;
    }
    if (!seen.insert(values::unicode::to_lower(name)).second) {
      problems.add(ColumnProblem{i, fmt::format("Duplicate column name {}.", values::debug_quoted(name))});
      continue;
    }
    std::optional<Type> type = editor_type(type_name);
    if (!type) {
      problems.add(ColumnProblem{i, fmt::format("Unknown Zelk type {}.", values::debug_quoted(type_name))});
      continue;
    }
    records.push_back(ColumnRecord{i, std::move(name), std::move(*type), std::string(trim_white_space(schema[i].formula))});
  }
  return records;
}

// Stage 6 for one input column: every cell read, every failure listed.
values::ColumnStore input_cells(const ColumnRecord& column, const std::vector<std::vector<std::string>>& rows,
                                Problems& problems) {
  const bool optional = column.type.is_union();
  const Type& value_type = optional ? column.type.fields()->front().type : column.type;
  const CellReader reader(value_type);
  std::vector<Value> values;
  values.reserve(rows.size());
  for (size_t n = 0; n < rows.size(); ++n) {
    // A check that opens the file stops here once past its time.
    if (n % kPollRows == 0) eval::RunBudget::poll_here();
    const std::string_view cell = rows[n][column.index];
    if (optional && trim_white_space(cell).empty()) {
      values.push_back(Value::blank());
      continue;
    }
    try {
      values.push_back(reader.read(cell));
    } catch (const ExpressionError& error) {
      problems.add(
          CellProblem{n, column.index, fmt::format("{}: {}", values::message_text(column.name), error.message)});
      values.push_back(Value::blank());
    }
  }
  return values::ColumnStore(std::move(values));
}

// What the formulas of a table may spend together: `rows` rows, `formulas`
// computed columns.
eval::RunBudget::Limits formula_limits(uint64_t rows, uint64_t formulas) {
  // A formula is worked out or fails: nothing is left to a later run.
  return {.steps = kFormulaSteps + kFormulaStepsPerRow * rows * formulas,
          .bytes = kFormulaBytes + kFormulaBytesPerRow * rows * formulas,
          .give_backs = 0};
}

// The call `extend(data, NAME, FORMULA)` built around the formula parsed on
// its own as exactly one expression: a formula that ends early and goes on
// with statements of its own (a let, an import) is refused, never pasted
// into a script.
syntax::NodePtr extend_call(const ColumnRecord& column, const std::vector<std::string>& names) {
  syntax::NodePtr formula = syntax::parse(normalize_table_formula(column.formula, names));
  std::vector<syntax::NodePtr> args;
  args.reserve(3);
  args.push_back(syntax::make_node(syntax::Node::Name{"data", 0}));
  args.push_back(syntax::make_node(syntax::Node::Literal{Value::text(column.name), 0}));
  args.push_back(std::move(formula));
  return syntax::make_node(syntax::Call{"extend", std::move(args), 0});
}

// Stage 8 for one computed column: the formula run as an extend of the
// current table, under the budget its table's formulas share, which its
// reading (the tokens polled as they are made) spends time of too. A
// formula longer than a script may be is refused unread, as a script is.
// The column keeps the name extend gives it (its snake_case form), which
// later formulas write; the declared name applies at assembly.
std::variant<Table, ColumnProblem> computed_column(const ColumnRecord& column, const Table& current,
                                                   eval::RunBudget& budget, size_t formulas) {
  auto problem = [&](std::string message) { return ColumnProblem{column.index, std::move(message)}; };
  if (column.formula.size() > eval::kMaxScriptBytes)
    return problem(fmt::format("{}: The expression is too long.", values::message_text(column.name)));
  std::vector<std::string> names;
  names.reserve(current.schema.size());
  for (const auto& entry : current.schema) names.push_back(entry.first);
  std::vector<syntax::Statement> statements;
  Value result;
  try {
    budget.poll();
    statements.emplace_back(syntax::Statement::Expr{extend_call(column, names)});
  } catch (const ExpressionError& error) {
    if (!budget.stopped())
      return problem(
          fmt::format("{}: the formula is not one expression: {}", values::message_text(column.name), error.message));
  }
  if (!budget.stopped()) {
    eval::Variables variables;
    variables.emplace("data", Value::table(current));
    try {
      result = eval::run_parsed_with(std::move(statements), std::move(variables), eval::builtin_functions()).value;
    } catch (const ExpressionError& error) {
      if (!budget.stopped()) return problem(fmt::format("{}: {}", values::message_text(column.name), error.message));
    }
  }
  // Stopped whatever the formula made of it (a catch, say). Past the time
  // of the work the table is built for (a check's), that work is stopped.
  if (budget.stopped()) {
    budget.pass_on_shared_time();
    const std::string rows = values::format_with_commas(static_cast<int64_t>(current.row_count()));
    if (formulas == 1)
      return problem(fmt::format("{}: the formula was stopped after {}, its limit on a table of {} row(s).",
                                 values::message_text(column.name), budget.stopped_after(), rows));
    return problem(
        fmt::format("{}: the formula was stopped after {}, the limit the file's {} formulas share on a "
                    "table of {} row(s).",
                    values::message_text(column.name), budget.stopped_after(), formulas, rows));
  }
  // Exactly one column more than the current table, or the formula did not
  // stay inside its argument.
  if (!result.is(values::Kind::Table) || result.as_table().schema.size() != current.schema.size() + 1)
    return problem(fmt::format("{}: formula did not produce a table column.", values::message_text(column.name)));
  const Type& produced = result.as_table().schema.back().second;
  if (!(produced == column.type))
    return problem(fmt::format("{}: formula returns {}, but the column is declared {}.",
                               values::message_text(column.name), produced.to_string(), column.type.to_string()));
  return result.as_table();
}

Problems only(ValidationError problem) {
  Problems problems;
  problems.add(std::move(problem));
  return problems;
}

// Table::make refusals become a problem at the first column.
std::variant<Table, Problems> made(std::vector<values::SchemaEntry> schema, std::vector<values::ColumnStore> stores) {
  try {
    return Table::make(std::move(schema), std::move(stores));
  } catch (const ExpressionError& error) {
    return only(ColumnProblem{0, error.message});
  }
}

}  // namespace

std::variant<Table, Problems> table_from_editor_state(const TableEditorState& state) {
  Problems problems;
  const std::vector<ColumnRecord> columns = column_records(state.schema, problems);
  if (!problems.empty()) return problems;

  for (size_t n = 0; n < state.rows.size(); ++n)
    if (state.rows[n].size() != columns.size())
      problems.add(CellProblem{n, 0, fmt::format("Expected {} values, got {}.", columns.size(), state.rows[n].size())});
  if (!problems.empty()) return problems;

  // Names keep their case and inner spaces.
  std::vector<values::SchemaEntry> schema;
  schema.reserve(columns.size());
  for (const ColumnRecord& column : columns) schema.emplace_back(column.name, column.type);
  if (state.rows.empty()) return made(std::move(schema), std::vector<values::ColumnStore>(columns.size()));

  const auto first_computed =
      std::find_if(columns.begin(), columns.end(), [](const ColumnRecord& c) { return c.computed(); });
  const bool any_input =
      std::any_of(columns.begin(), columns.end(), [](const ColumnRecord& c) { return !c.computed(); });
  if (first_computed != columns.end() && !any_input)
    return only(ColumnProblem{first_computed->index, "A computed table needs at least one input column."});

  // Input columns, column by column; `at` is each column's place in the
  // current table.
  std::vector<values::SchemaEntry> input_schema;
  std::vector<values::ColumnStore> input_stores;
  std::vector<size_t> at(columns.size());
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].computed()) continue;
    at[k] = input_stores.size();
    input_schema.emplace_back(columns[k].name, columns[k].type);
    input_stores.push_back(input_cells(columns[k], state.rows, problems));
  }
  if (!problems.empty()) return problems;
  auto base = made(std::move(input_schema), std::move(input_stores));
  if (auto* failed = std::get_if<Problems>(&base)) return std::move(*failed);
  Table current = std::move(std::get<Table>(base));

  // One budget for every formula of the table: a file of many formulas
  // gets no more work per formula than one.
  const size_t formulas = static_cast<size_t>(
      std::count_if(columns.begin(), columns.end(), [](const ColumnRecord& c) { return c.computed(); }));
  eval::RunBudget budget(formula_limits(current.row_count(), formulas));
  for (size_t k = 0; k < columns.size(); ++k) {
    if (!columns[k].computed()) continue;
    auto next = computed_column(columns[k], current, budget, formulas);
    if (auto* problem = std::get_if<ColumnProblem>(&next)) return only(std::move(*problem));
    current = std::move(std::get<Table>(next));
    at[k] = current.schema.size() - 1;
  }

  // Assembly in schema order; the stores are shared, not copied.
  std::vector<values::ColumnStore> stores;
  stores.reserve(columns.size());
  for (size_t k = 0; k < columns.size(); ++k) stores.push_back(current.columns[at[k]]);
  return made(std::move(schema), std::move(stores));
}

}  // namespace zelk::table_workbench
