// Stand-in for the xls and xlsb readers until they land: both formats are
// refused with a plain message.
#include "tabular/sheet_cells.h"

namespace zelk::tabular {

std::unique_ptr<Workbook> open_xls(const std::string&) { throw WorkbookError{"xls workbooks are not supported yet"}; }
std::unique_ptr<Workbook> open_xlsb(const std::string&) { throw WorkbookError{"xlsb workbooks are not supported yet"}; }

}  // namespace zelk::tabular
