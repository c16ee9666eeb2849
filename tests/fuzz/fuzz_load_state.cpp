// Workbench files from arbitrary bytes: every read either gives a state or
// refuses with a WorkbenchError, and a state read writes back as a document
// that reads as the same state and writes the same bytes again.
#include "fuzz_support.h"
#include "files/workbench/payload_reader.h"
#include "files/workbench/workbench_file.h"
#include "tabular_fuzz_file.h"

using namespace zelk::table_workbench;
using zelk::fuzz::require;
using zelk::fuzz::write_input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = write_input(data, size, "json");
  TableEditorState state;
  try {
    state = load_state(path);
  } catch (const WorkbenchError&) {
    return 0;
  }
  const std::string document = state_document(state);
  const TablePayload again = read_payload(document);
  require(again.version == kPayloadVersion && again.state == state);
  require(state_document(again.state) == document);
  return 0;
}
