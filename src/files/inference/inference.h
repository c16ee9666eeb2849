// Column type inference: which scalar type each column of a data file fits,
// how sure we are and why. Everything works on the raw cell texts the tabular
// reader hands over; nothing here casts a value.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/type.h"
#include "files/readers/cells.h"

namespace zelk::csv_inference {

// The first cell that broke an otherwise numeric column, or a column of
// dates or date-times by naming a day that does not exist.
struct NumericBreak {
  std::size_t row = 0;  // the data-row index plus 2: the header is line 1
  std::string text;     // the cell's trimmed text
  bool missing_day = false;  // the column's other cells are dates or date-times

  bool operator==(const NumericBreak&) const = default;
};

// One file column's inferred shape.
struct ColumnReport {
  std::string name;    // the header's snake_case form
  std::string type;    // "int", "date?", "text?" ...: "?" when some cells are blank
  std::string reason;  // why, in words
  std::optional<NumericBreak> numeric_break;
  std::string confidence;  // "high", "medium" or "low"

  bool operator==(const ColumnReport&) const = default;
};

// A column the caller already knows: its name and type text, as written.
using DeclaredColumn = std::pair<std::string, std::string>;

// Thrown by `infer_file` and `infer_csv`: the whole message, path first.
struct InferenceError {
  std::string text;
};

// The reports of every column of the file (a workbook's `sheet`, or its first
// sheet), in header order. A column whose header has the snake_case form of a
// declared name takes the declared type unread. Throws InferenceError with the
// reader's text, or when a declared name matches no header. Reports of an
// unchanged file are remembered, so asking again costs no inference.
std::vector<ColumnReport> infer_file(const std::string& path, const std::optional<std::string>& sheet,
                                     std::span<const DeclaredColumn> declared);
std::vector<ColumnReport> infer_csv(const std::string& path, std::span<const DeclaredColumn> declared);

// The reports of a first part of the file (a workbook's `sheet`, or its
// first sheet), read by tabular::read_first_cells with kInferenceBytes:
// those of infer_file when it is read whole, else those of the records whole
// within its first kInferenceBytes bytes, each reason saying so. Throws
// InferenceError as infer_file does.
struct FirstReports {
  std::vector<std::string> headers;  // as the reader names them
  std::vector<ColumnReport> reports;
};
FirstReports infer_file_start(const std::string& path, const std::optional<std::string>& sheet,
                              std::span<const DeclaredColumn> declared);

// The reports of cells already read. `path` only fills messages.
std::vector<ColumnReport> infer_cells(std::string_view path, const tabular::Cells& cells,
                                      std::span<const DeclaredColumn> declared);

// For each header, the type text of the first declared column whose name has
// the header's snake_case form (`names`, one a header), or null for a header
// inferred. Throws InferenceError naming `path` and listing the headers for
// the first declared name that no header has.
std::vector<const std::string*> declared_types(std::string_view path, std::span<const std::string> headers,
                                               std::span<const std::string> names,
                                               std::span<const DeclaredColumn> declared);

// The report of a column that takes its declared type unread.
ColumnReport declared_report(std::string name, std::string type);

// The report of one column; `name` is already in snake_case form. Never fails.
ColumnReport infer_column(std::string_view name, std::span<const std::string_view> cells);

// Whether one trimmed cell text fits the named type; false for names that
// inference never chooses.
bool fits(std::string_view type, std::string_view cell);

// Whether the column name hints at the type (a hint word contained, or a
// prefix or suffix rule).
bool name_agrees(std::string_view name, std::string_view type);

// An optional "-", then digits, "+", "-", ".", "e" or "E" beginning with a
// digit or ".", the whole reading as a decimal (plain or scientific)
// without rounding.
bool is_decimal_literal(std::string_view text);

// The type a report's type text stands for: "T?" is T or blank.
values::Type column_type(std::string_view type_text);

// "name:type" per report, joined by ", ": the schema text loading reads.
std::string schema_string(std::span<const ColumnReport> reports);

}  // namespace zelk::csv_inference
