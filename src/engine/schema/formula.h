// Formulas of computed columns: a column named bare before "::" becomes a
// cast of the row's cell.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk::table_workbench {

// Rewrites every identifier directly followed by "::" (and not preceded by
// a word character or "]") that names a column, compared lower-cased, as
// "[identifier]::". Other text, module names before "::" included, is
// copied unchanged; should the pattern engine fail, the rest is copied.
std::string normalize_table_formula(std::string_view formula, std::span<const std::string> columns);

}  // namespace zelk::table_workbench
