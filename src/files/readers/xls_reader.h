// The xls reader's entry point for a workbook already in memory (tests and
// fuzzing); `open_xls` reads the file and calls it.
#pragma once

#include <memory>
#include <string>

#include "files/readers/sheet_cells.h"

namespace zelk::tabular {

std::unique_ptr<Workbook> open_xls_bytes(std::string bytes);

}  // namespace zelk::tabular
