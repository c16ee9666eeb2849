// JSON lines from arbitrary bytes: every read either gives a table whose rows are
// as long as its header or refuses with a ReadError.
#include "tabular/readers.h"
#include "tabular_fuzz_file.h"
#include "fuzz_support.h"

using namespace zelk::tabular;
using zelk::fuzz::refusal_is_read_error;
using zelk::fuzz::require;
using zelk::fuzz::write_input;

namespace {

void check(const Cells& cells) {
  for (const auto& row : cells.rows) require(row.size() == cells.headers.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = write_input(data, size, "jsonl");
  refusal_is_read_error([&] { check(read_json_lines(path)); });
  return 0;
}
