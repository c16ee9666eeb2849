// The xlsb reader's entry point for a workbook already in memory (tests and
// fuzzing); `open_xlsb` opens the file and reads the same way.
#pragma once

#include <memory>
#include <string>

#include "files/readers/sheet_cells.h"

namespace zelk::tabular {

std::unique_ptr<Workbook> open_xlsb_bytes(std::string bytes);

}  // namespace zelk::tabular
