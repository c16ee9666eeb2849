// What the run of a script with a grid step must show before the step is
// answered: the step called the built-ins the grid means, not functions of
// the script's own of their names, and the script gives the very table the
// grid meant, cell for cell.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/collection.h"
#include "engine/values/value.h"
#include "workspace/lib/records.h"

namespace zelk::workspace {

// The first of the names the run bound to a function of the script's own:
// a declaration, an import (flat or by name), a module's namespace, a
// constant, or a let holding a function (a closure, a built-in under
// another name, a destructured one).
std::optional<std::string> bound_function(const RunResult& run, std::span<const std::string> names);

// The refusal of a step over a script whose value is no table (a column
// or an array the grid shows as one): a step works on a table. None for a
// table.
std::optional<std::string> no_table_for_steps(values::Kind kind);

// How `got` first differs from `want`, as words that follow "gives", with
// `want_is` saying where `want` comes from ("2 rows, not the 3 the view
// shows"); none when both have the same columns with the same types (a "?"
// included) and identical cells in order (a decimal's scale included).
// Style rules are presentation and are not compared. Compact columns are
// compared in their compact form, so no cell is made.
std::optional<std::string> table_difference(const values::Table& got, const values::Table& want,
                                            std::string_view want_is);

// Whether both tables paint every cell alike as the grid shows it (a fill,
// a text colour, a bar), by their style rules: the look of a table is what
// the grid shows of it too.
bool painted_alike(const values::Table& got, const values::Table& want);

// The table a run gave, its column types those the check proved for the
// run's value (`proven`: a table type, or the column or array type of a
// value shown as a one-column table): a column takes the proven type of
// the same name and place where the run's own type is that type or one of
// its members (int where the check proved int? or int | error), since the
// cells a run happens to hold say less than the script's types.
values::Table with_proven_types(values::Table table, const values::Type& proven);

}  // namespace zelk::workspace
