// Cells of the column types that have no cast from text (tonnage, percent,
// duration, complex), read by the language's own literal decoders. A cell
// must be written as the language writes a value of the type (the text a
// workbench file stores for it); nothing in a cell is ever evaluated, so a
// cell such as "2t + 3t" is refused like any other text that is not a
// value of its column's type.
#pragma once

#include <string_view>

#include "engine/values/value.h"

namespace zelk::table_workbench {

// Each throws ExpressionError carrying only a message: the literal
// decoder's for a literal it refuses ("1.5mo is not a whole number of
// months."), else "{cell} is not a valid {type} (e.g. ...).".

// "-"? and a tonnage literal: "12.5t", "-3t", "1_000t".
values::Value tonnage_cell(std::string_view cell);
// "-"? and a percent literal: "12.5%".
values::Value percent_cell(std::string_view cell);
// Parts parted by blanks, each "-"? and a duration literal, as durations
// are displayed: "1h 30min", "-1h -30min", "1mo -2d".
values::Value duration_cell(std::string_view cell);
// A number, an imaginary literal, or a number and a signed imaginary
// literal, as complex numbers are displayed: "3+4i", "-2i", "3".
values::Value complex_cell(std::string_view cell);

}  // namespace zelk::table_workbench
