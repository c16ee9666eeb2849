// Typed tables from editor state: column specifications checked, cells read
// as their column's type, computed columns evaluated, all in schema order.
#pragma once

#include <variant>
#include <vector>

#include "engine/values/collection.h"
#include "engine/schema/editor_state.h"
#include "engine/schema/validation.h"

namespace zelk::table_workbench {

// The table, or the problems of the first stage that found any (never an
// empty list; the first kListedProblems kept, all counted). Stages, in
// order: column specifications, row lengths, a computed column without
// input columns, input cells (all of them), then computed columns (the
// first failure ends it). A computed column's formula must be one
// expression; the formulas run under one budget that grows with the rows
// and the computed columns (limits.h), and the formula that takes it past
// its limit is that column's problem. Reading the cells polls the budget
// running on the thread (a check's), whose stop ends the build.
std::variant<values::Table, Problems> table_from_editor_state(const TableEditorState& state);

}  // namespace zelk::table_workbench
