// Filtered views and filter steps. A view is one filter call over a copy of
// a held table (only one view is held at a time); a step is written into
// the script and answered only when the edited script runs.
#include <fmt/format.h>

#include <algorithm>

#include "workspace/edit/edit.h"
#include "engine/parser/parser.h"
#include "engine/values/collection.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace {

std::string gone(uint64_t id) { return fmt::format("Table {} is no longer available; run the script again.", id); }

template <class F>
auto editing(F&& f) {
  try {
    return f();
  } catch (const edit::EditError& e) {
    throw Rejection{e.text};
  }
}

// The functions a filter step calls, which a script may declare its own of.
constexpr std::string_view kStepFunctions[] = {"filter", "lower", "contains", "isblank", "not"};

// The first function of a filter step that the script declares, imports
// or binds a closure to a name of its own for: a call of that name reaches
// it. (A name bound to any other value leaves the call to the built-in; one
// bound to a function some other way is left to the check of the rows.)
std::optional<std::string_view> shadowed_step_function(std::string_view source) {
  std::vector<syntax::Statement> statements;
  try {
    statements = syntax::parse_script(std::string(source));
  } catch (const values::ExpressionError&) {
    return std::nullopt;  // the run says what is wrong
  }
  std::vector<std::string> names;
  for (const syntax::Statement& statement : statements) {
    if (const auto* fn = statement.get<syntax::Statement::FnDef>()) names.push_back(fn->name);
    if (const auto* let = statement.get<syntax::Statement::Let>();
        let && let->value && let->value->is(syntax::NodeKind::Lambda))
      names.push_back(let->name);
    if (const auto* import = statement.get<syntax::Statement::Import>())
      if (const auto* exposing = import->binding.get<syntax::ImportBinding::Exposing>())
        names.insert(names.end(), exposing->names.begin(), exposing->names.end());
  }
  for (std::string_view name : kStepFunctions)
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
  return std::nullopt;
}

}  // namespace

values::Table Workspace::filtered(values::Table table, const std::string& expression) const {
  eval::Calculator session = calculator();
  session.set("__view", values::Value::table(std::move(table)));
  eval::Evaluated run;
  try {
    run = session.eval(fmt::format("filter(__view, {})", expression));
  } catch (const values::ExpressionError& e) {
    throw Rejection{e.headline()};
  }
  if (!run.value.is(values::Kind::Table)) throw Rejection{"The filter didn't give a table."};
  return run.value.as_table();
}

FilteredView Workspace::filter_view(uint64_t id, std::span<const edit::Filter> filters) {
  const auto held = tables.find(id);
  if (held == tables.end()) throw Rejection{gone(id)};
  values::Table view = held->second;  // shares the column stores
  const uint64_t total = view.row_count();
  const std::string expression = editing([&] { return edit::filter_expression(view.schema, filters); });
  if (!filters.empty()) view = filtered(std::move(view), expression);
  views.clear();
  const uint64_t view_id = next_id++;
  TableShape shape = shape_of(view_id, view);
  views.emplace(view_id, std::move(view));
  prune_styles();
  return {std::move(shape), expression, total};
}

EditOutcome Workspace::filter_step(std::string_view source, uint64_t id, std::span<const edit::Filter> filters) {
  const auto held = tables.find(id);
  if (held == tables.end()) throw Rejection{gone(id)};
  if (filters.empty()) throw Rejection{"There are no filters to add."};
  // A copy: the runs below may drop the held table.
  const values::Table table = held->second;
  const std::string expression = editing([&] { return edit::filter_expression(table.schema, filters); });
  // The step is to give the rows the view shows: a script's own function
  // of one of the step's names would change what it means.
  if (const auto name = shadowed_step_function(source))
    throw Rejection{fmt::format("The script has its own {}, so a filter step would call it, not the built-in {}() "
                                "the view used; rename yours to add the step.",
                                *name, *name)};
  const std::string edited = editing([&] { return edit::append_step(source, fmt::format("filter({})", expression)); });
  // The run that checks the step is the command's run: the text is run once.
  // Its failure says where, as a failed run shows it: the edited text is
  // not put into the editor, so the line tells the new step (the line after
  // the script's last) from a line of the script that fails first.
  RunResult checked = run_quietly(edited);
  if (checked.error) {
    const Diagnostic& e = *checked.error;
    throw Rejection{fmt::format("Line {}, column {}: {}", e.line, e.column, e.message)};
  }
  const uint64_t view_rows = filtered(table, expression).row_count();
  if (!checked.table || checked.table->rows != view_rows) {
    // A script changed since it gave the table may give other rows; one that
    // still gives that table must give the view's rows with the step.
    const RunResult plain = run_quietly(source);
    if (plain.table && plain.table->rows == table.row_count())
      throw Rejection{fmt::format("With the step the script gives {} rows, not the {} the view shows; add the filter "
                                  "to the script by hand.",
                                  checked.table ? checked.table->rows : 0, view_rows)};
  }
  record(edited, checked);
  return {edited, std::move(checked)};
}

}  // namespace zelk::workspace
