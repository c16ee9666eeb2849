// xlsx and xlsm workbooks from arbitrary bytes: every read either gives a table whose rows are
// as long as its header or refuses with a ReadError.
#include "files/readers/readers.h"
#include "tabular_fuzz_file.h"
#include "fuzz_support.h"

using namespace zelk::tabular;
using zelk::fuzz::refusal_is_read_error;
using zelk::fuzz::require_rows_fit_header;
using zelk::fuzz::write_input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = write_input(data, size, "xlsx");
  refusal_is_read_error([&] { (void)sheet_names(path); });
  refusal_is_read_error([&] { require_rows_fit_header(read_sheet(path, std::nullopt)); });
  return 0;
}
