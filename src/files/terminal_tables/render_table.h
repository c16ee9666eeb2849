// A table as the rounded grid that print writes to a terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::cli_style {

// The grid's lines joined by "\n", without a final line break: a top
// border, the header, a middle border and one line per row when there are
// rows, and a bottom border; "(empty table)" for a table without columns.
// With `colour`, borders, header names and cells are painted (cell values
// and the table's cell styles); without it the text holds no escape byte.
// Every row is written; cells are cut (with the cut mark) only past
// kShownCellBytes each or past the table's kPrintedTableBytes.
std::string render_table(const values::Table& table, bool colour);

// The same text handed to `write` in pieces as it is made, each of about
// kPieceBytes (a line is never split), so a table of millions of rows is
// never held as one text.
void write_table(const values::Table& table, bool colour, const std::function<void(std::string_view)>& write);

}  // namespace zelk::cli_style
