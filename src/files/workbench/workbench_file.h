// The table-workbench file: one table as editor state in a JSON document
// {"version": 2, "state": {"schema": [...], "rows": [...]}}, and the
// conversion of a typed table into editor state for writing it.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/collection.h"
#include "files/replace_file/replace_file.h"
#include "engine/schema/editor_state.h"

namespace zelk::table_workbench {

// A failed read, write or conversion: the whole text, which callers show
// behind their own words (a path, a function name).
struct WorkbenchError {
  std::string text;
};

// Reads a workbench file. Throws WorkbenchError: the file system's own text
// for an unreadable file (nothing added), "Invalid table file: {}" for a
// document the strict reader refuses, "Unsupported table file version {}."
// for a version other than 2.
TableEditorState load_state(const std::string& path);

// The document's exact text for a state (two-space indentation, keys in
// field order, no final line break).
std::string state_document(const TableEditorState& state);

// Writes the document for `state` to `path`, replacing the whole file so
// that a failed write leaves the old content. Throws WorkbenchError with the
// file system's text.
void save_state(const TableEditorState& state, const std::string& path);

// save_state of editor_state_from_table(table), with the same bytes and
// refusals, but a row at a time: no row's cell texts outlive it. A column
// of a type the file can't store fails before the file is touched; a cell
// without a cell text fails with the old file kept.
// `writer` performs the writes (tests inject failures).
void save_table_document(const values::Table& table, const std::string& path,
                         const file_bridge::FileWriter& writer = file_bridge::write_all);

// What a refusal of the workbench file calls it.
inline constexpr std::string_view kWorkbenchFileKind = "workbench file";

// The cell text of one value. Throws WorkbenchError ("can't write an error
// value to a CSV file" for a kind the file can't hold), naming the file
// being written by `file_kind` ("CSV file", "workbench file").
std::string cell_text_for_save(const values::Value& value, std::string_view file_kind);

// A typed table as editor state: every column an input column of its type
// name, every cell its cell text. Throws WorkbenchError at the first column
// whose type no editor type names (before any cell is looked at), or the
// first cell that can't be written ("column {}: {}").
TableEditorState editor_state_from_table(const values::Table& table);

// The two steps of that conversion: the column specifications (refusing a
// column type no editor type names) and the cell text of a value in a
// column, failing with "column {}: {}".
std::vector<ColumnSpec> editor_schema_of(const values::Table& table);
std::string column_cell_text(const values::Value& value, std::string_view column);

}  // namespace zelk::table_workbench
