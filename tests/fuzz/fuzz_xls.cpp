// Feeds arbitrary bytes to the xls reader as a whole file: it must fail with
// a WorkbookError or give well-formed cells; never crash, loop or read out of bounds.
#include "files/readers/xls_reader.h"
#include "workbook_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelk::fuzz::check_workbook_bytes([](std::string bytes) { return zelk::tabular::open_xls_bytes(std::move(bytes)); },
                                   data, size);
  return 0;
}
