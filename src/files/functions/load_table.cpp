// load_table: a table-workbench file read as editor state and built into
// its typed table, the problems of the build listed under one headline.
#include <fmt/format.h>

#include "files/functions/loading.h"
#include "engine/schema/table_builder.h"
#include "engine/values/value.h"
#include "files/workbench/workbench_file.h"

namespace zelk::file_bridge {

values::Table load_table(const std::string& path) {
  table_workbench::TableEditorState state;
  try {
    state = table_workbench::load_state(path);
  } catch (const table_workbench::WorkbenchError& error) {
    throw FileError{fmt::format("{}: {}", values::message_text(path), error.text)};
  }
  auto built = table_workbench::table_from_editor_state(state);
  if (auto* table = std::get_if<values::Table>(&built)) return std::move(*table);
  const auto& problems = std::get<table_workbench::Problems>(built);
  throw FileError{problems.text(fmt::format("{} has {} problem(s):", values::message_text(path), problems.count()),
                                [](std::string& out, const table_workbench::ValidationError& problem) {
                                  fmt::format_to(std::back_inserter(out), "\n  - {}",
                                                 table_workbench::display_text(problem));
                                })};
}

}  // namespace zelk::file_bridge
