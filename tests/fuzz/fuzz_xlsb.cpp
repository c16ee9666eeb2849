// Feeds arbitrary bytes to the xlsb reader as a whole zip archive: it must fail with
// a WorkbookError or give well-formed cells; never crash, loop or read out of bounds.
#include "files/readers/xlsb_reader.h"
#include "workbook_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelk::fuzz::check_workbook_bytes([](std::string bytes) { return zelk::tabular::open_xlsb_bytes(std::move(bytes)); },
                                   data, size);
  return 0;
}
