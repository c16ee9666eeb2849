// A table's style rules as the workbook's conditional formats.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <xlsxwriter.h>

#include "engine/values/value.h"

namespace zelk::xlsx_writer {

// The rules no conditional format can hold, in the table's order, which the
// writer paints as fixed colours; or the writer's error text.
using KeptRules = std::variant<values::Rules, std::string>;

// Adds a conditional format over the data rows (1 to `rows`) for each rule
// it can express, the last rule first; rules on a missing column are
// dropped altogether.
KeptRules add_conditional_formats(lxw_workbook* workbook, lxw_worksheet* sheet, const values::Table& table,
                                  uint32_t rows);

}  // namespace zelk::xlsx_writer
