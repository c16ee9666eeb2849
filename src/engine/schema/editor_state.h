// A table as the editor holds it: column specifications and rows of cell
// texts, and the document a table-workbench file stores it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/schema/schema_spec.h"

namespace zelk::table_workbench {

// Rows are positional: the n-th text of a row belongs to the n-th column
// specification. Nothing ties row lengths to the schema until a table is
// built from the state (table_from_editor_state checks them).
struct TableEditorState {
  std::vector<ColumnSpec> schema;
  std::vector<std::vector<std::string>> rows;

  bool operator==(const TableEditorState&) const = default;
};

// The only version written and read.
inline constexpr uint32_t kPayloadVersion = 2;

// The document of a table-workbench file.
struct TablePayload {
  uint32_t version = kPayloadVersion;
  TableEditorState state;
};

}  // namespace zelk::table_workbench
