// Filtered views and filter steps. A view is one filter call over a copy of
// a held table (only one view is held at a time); a step is written into
// the script and answered only when the edited script runs.
#include <fmt/format.h>

#include "workspace/edit/edit.h"
#include "engine/values/collection.h"
#include "workspace/lib/grid_steps.h"
#include "workspace/lib/workspace.h"
#include "files/replace_file/withheld_effects.h"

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

// The refusal of a step that would call the script's own function.
Rejection own_function(std::string_view name) {
  return Rejection{fmt::format("The script has its own {}, so a filter step would call it, not the built-in {}() "
                               "the view used; rename yours to add the step.",
                               name, name)};
}

}  // namespace

std::optional<values::Table> Workspace::through(values::Table table, std::span<const std::string> steps) const {
  eval::Calculator session = calculator();
  session.set("__view", values::Value::table(std::move(table)));
  std::string text = "__view";
  for (const std::string& step : steps) text += "\n  |> " + step;
  eval::Evaluated run;
  try {
    run = session.eval(text);
  } catch (const values::ExpressionError& e) {
    throw Rejection{e.headline()};
  }
  if (!run.value.is(values::Kind::Table)) return std::nullopt;
  // Typed as a script's table is, so the two compare.
  return with_proven_types(run.value.as_table(), run.type);
}

values::Table Workspace::filtered(values::Table table, const std::string& expression) const {
  const std::string step[] = {fmt::format("filter({})", expression)};
  std::optional<values::Table> view = through(std::move(table), step);
  if (!view) throw Rejection{"The filter didn't give a table."};
  return std::move(*view);
}

FilteredView Workspace::filter_view(uint64_t id, std::span<const edit::Filter> filters) {
  const auto held = tables.find(id);
  if (held == tables.end()) throw Rejection{gone(id)};
  values::Table view = held->second;  // shares the column stores
  const uint64_t total = view.row_count();
  const std::string expression = editing([&] { return edit::filter_expression(view.schema, filters); });
  // A view runs no script, but its session is a grid action's like any.
  const file_bridge::WithheldEffects withheld;
  if (!filters.empty()) view = filtered(std::move(view), expression);
  views.clear();
  const uint64_t view_id = next_id++;
  TableShape shape = shape_of(view_id, view);
  views.emplace(view_id, std::move(view));
  hold_within_bytes();
  return {std::move(shape), expression, total};
}

EditOutcome Workspace::filter_step(std::string_view source, uint64_t id, std::span<const edit::Filter> filters) {
  const auto held = tables.find(id);
  if (held == tables.end()) throw Rejection{gone(id)};
  if (filters.empty()) throw Rejection{"There are no filters to add."};
  if (const auto origin = origins.find(id); origin != origins.end())
    if (auto refusal = no_table_for_steps(origin->second.kind)) throw Rejection{std::move(*refusal)};
  const values::Table& table = held->second;
  const std::string expression = editing([&] { return edit::filter_expression(table.schema, filters); });
  // The step is to give the view's table: it must call the built-ins the
  // view used, not the script's own functions of their names.
  const std::string step = fmt::format("filter({})", expression);
  const std::vector<std::string> calls = edit::called_functions(step);
  if (const auto name = edit::declared_function(source, calls)) throw own_function(*name);
  const std::string edited = editing([&] { return edit::append_step(source, step); });
  // The run that checks the step is the command's run: the text is run once.
  // Its failure says where, as a failed run shows it: the edited text is
  // not put into the editor, so the line tells the new step (the line after
  // the script's last) from a line of the script that fails first.
  const file_bridge::WithheldEffects withheld;
  Evaluation checked = grid_run(edited);
  if (checked.result.error) {
    const Diagnostic& e = *checked.result.error;
    throw Rejection{fmt::format("Line {}, column {}: {}", e.line, e.column, e.message)};
  }
  if (const auto name = bound_function(checked.result, calls)) throw own_function(*name);
  // Whatever else the script defines, the step stands only when the script
  // gives the view's table, cell for cell.
  const values::Table view = filtered(table, expression);
  std::optional<std::string> differs =
      checked.table ? table_difference(*checked.table, view, "the view shows") : "no table";
  if (differs) {
    // A script changed since it gave the table gives another table: the
    // step must give what the filter gives over that one.
    const std::optional<values::Table> plain = grid_run(source).table;
    if (checked.table && plain && table_difference(*plain, table, "").has_value()) {
      try {
        differs = table_difference(*checked.table, filtered(*plain, expression),
                                   "the filter gives over the script's table");
      } catch (const Rejection& r) {
        differs = fmt::format("a table the filter can't give over the script's table ({})", r.text);
      }
    }
  }
  if (differs)
    throw Rejection{fmt::format("With the step the script gives {}; add the filter to the script by hand.", *differs)};
  RunResult shown = adopt(edited, std::move(checked));
  record(edited, shown);
  return {edited, std::move(shown)};
}

}  // namespace zelk::workspace
