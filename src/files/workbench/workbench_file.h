// The table-workbench file: one table as editor state in a JSON document
// {"version": 2, "state": {"schema": [...], "rows": [...]}}, and the
// conversion of a typed table into editor state for writing it.
#pragma once

#include <cstdint>
#include <optional>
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

// Files without types (delimited text, JSON lines, a workbook) hold a value
// only when load reads its text, or its cell, back as a value of the same
// kind: numbers, booleans, texts, dates, times, durations and quantities
// (and blanks) as they are; characters, container numbers, complex
// numbers, bit strings and blobs when the load's schema names their type.
// A colour is written as its text too (a workbook fills its cell with it),
// which a cast to COLOR reads back. Asked of every cell a save writes, so
// it is the one check inline; untyped_refusal then says why.
constexpr bool untyped_holds(values::Kind kind) {
  switch (kind) {
    case values::Kind::Number:
    case values::Kind::Bool:
    case values::Kind::Text:
    case values::Kind::Date:
    case values::Kind::DateTime:
    case values::Kind::Time:
    case values::Kind::Duration:
    case values::Kind::Quantity:
    case values::Kind::Blank:
    case values::Kind::Char:
    case values::Kind::ContainerNumber:
    case values::Kind::Complex:
    case values::Kind::Bitstring:
    case values::Kind::Blob:
    case values::Kind::Color:
      return true;
    default:
      return false;
  }
}
// Nothing for a value such a file holds, else the refusal naming the file
// by `file_kind`; a character, a container number, a complex number, a bit
// string and a blob, whose text would load back as another type, are told
// to go to a workbench file, which keeps them.
std::optional<std::string> untyped_refusal(const values::Value& value, std::string_view file_kind);
// The cell text such a file holds for a value (a whole decimal that an int
// could hold with ".0", so it stays a decimal); throws WorkbenchError with
// the refusal for one it doesn't hold.
std::string untyped_cell_text(const values::Value& value, std::string_view file_kind);
// Room for a decimal's cell text, and to spare: it takes at most 31 bytes
// (a sign, 29 digits and a point, or a sign, "0." and 28 places).
inline constexpr size_t kDecimalCellTextBytes = 64;
// Writes untyped_cell_text of a decimal (magnitude / 10^scale, negated when
// `negative`) at `out`, which has room for kDecimalCellTextBytes: its
// digits without trailing fraction zeros, and ".0" after a whole number an
// int could hold. Returns the end. The compact form of a loaded decimal
// column gives the parts; `scale` is at most 28.
char* write_decimal_cell_text(char* out, uint64_t magnitude, uint32_t scale, bool negative);
char* write_decimal_cell_text(char* out, const values::Decimal& d);
// A refusal of the cell in table row `row` (from 0) of a column, naming the
// column and the row the file would have it on (the header being row 1).
WorkbenchError refused_cell(std::string_view column, uint64_t row, std::string_view why);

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
