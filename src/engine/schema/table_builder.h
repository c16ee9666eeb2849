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
// must be one expression; the formulas run under one budget that grows with
// the rows and the computed columns (limits.h), and the formula that takes
// it past its limit is that column's problem.
std::variant<values::Table, std::vector<ValidationError>> table_from_editor_state(const TableEditorState& state);

}  // namespace zelk::table_workbench
