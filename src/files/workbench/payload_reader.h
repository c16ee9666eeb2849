// The strict reader of the workbench document: exactly the payload's
// shape, every key once, nothing but white space after the document.
#pragma once

#include <string_view>

#include "engine/schema/editor_state.h"

namespace zelk::table_workbench {

// Reads the document. Throws WorkbenchError with the problem's description,
// which ends with " at line {} column {}" (1-based line; the column counts
// the bytes of the line read so far).
TablePayload read_payload(std::string_view text);

}  // namespace zelk::table_workbench
