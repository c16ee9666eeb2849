// Filtered views and filter steps. A view is one filter call over a copy of
// a held table (only one view is held at a time); a step is written into
// the script and answered only when the edited script runs.
#include <fmt/format.h>

#include "workspace/edit/edit.h"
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

}  // namespace

FilteredView Workspace::filter_view(uint64_t id, std::span<const edit::Filter> filters) {
  const auto held = tables.find(id);
  if (held == tables.end()) throw Rejection{gone(id)};
  values::Table view = held->second;  // shares the column stores
  const uint64_t total = view.row_count();
  const std::string expression = editing([&] { return edit::filter_expression(view.schema, filters); });
  if (!filters.empty()) {
    eval::Calculator session = calculator();
    session.set("__view", values::Value::table(std::move(view)));
    eval::Evaluated run;
    try {
      run = session.eval(fmt::format("filter(__view, {})", expression));
    } catch (const values::ExpressionError& e) {
      throw Rejection{e.headline()};
    }
    if (!run.value.is(values::Kind::Table)) throw Rejection{"The filter didn't give a table."};
    view = run.value.as_table();
  }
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
  const std::string edited = editing([&] {
    const std::string expression = edit::filter_expression(held->second.schema, filters);
    return edit::append_step(source, fmt::format("filter({})", expression));
  });
  // The run that checks the step is the command's run: the text is run once.
  // Its failure says where, as a failed run shows it: the edited text is
  // not put into the editor, so the line tells the new step (the line after
  // the script's last) from a line of the script that fails first.
  RunResult checked = run_quietly(edited);
  if (checked.error) {
    const Diagnostic& e = *checked.error;
    throw Rejection{fmt::format("Line {}, column {}: {}", e.line, e.column, e.message)};
  }
  record(edited, checked);
  return {edited, std::move(checked)};
}

}  // namespace zelk::workspace
