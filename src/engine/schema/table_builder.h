// Typed tables from editor state: column specifications checked, cells read
// as their column's type, computed columns evaluated, all in schema order.
#pragma once

#include <variant>
#include <vector>

#include "engine/values/collection.h"
#include "engine/schema/editor_state.h"
#include "engine/schema/validation.h"

namespace zelk::table_workbench {

// The table, or every problem of the first stage that found any (never an
// empty list). Stages, in order: column specifications, row lengths, a
// computed column without input columns, input cells (all of them), then
// computed columns (the first failure ends it). A computed column's formula
// runs under a budget that grows with the rows (limits.h); a formula past
// it is that column's problem.
std::variant<values::Table, std::vector<ValidationError>> table_from_editor_state(const TableEditorState& state);

}  // namespace zelk::table_workbench
