// Loading tables from data files: the schema a load reads with (written,
// written in part and inferred for the rest, or inferred whole) and the
// typed table built from the file's cells with it; and the table of a
// table-workbench file, which open reads.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/inference/inference.h"
#include "engine/values/collection.h"

namespace zelk::file_bridge {

// A failed resolution or load: the whole message.
struct FileError {
  std::string text;
};

// A written schema read: a complete one unchanged, or the declared columns
// of one that ends in ".." (none for ".." alone).
using WrittenSchema = std::variant<std::string, std::vector<csv_inference::DeclaredColumn>>;

// Reads a load's schema argument without looking at the file. Throws
// FileError with the schema parser's message.
WrittenSchema load_schema(std::string_view written);

// The schema text to load `path` (a workbook's `sheet`, or its first sheet)
// with: a complete written schema as written, otherwise the file's columns
// inferred, declared ones taking their declared type. Warns once per column
// whose numeric reading broke. Throws FileError: the schema can't be read,
// nor the file, a declared name is missing from the header, or a header
// makes no column name (or one an earlier header makes). The file is read
// whole through the cell cache: loads get the same schema from an
// InferringLoad, which streams it.
std::string resolved_schema(const std::string& path, const std::optional<std::string>& sheet,
                            const std::optional<std::string>& written);

// The file's table with the columns the schema names, in schema order, each
// cell read as its column's type. Throws FileError: an unreadable schema or
// file, a column missing from the header, or every cell that can't be read.
values::Table load_file(const std::string& path, const std::optional<std::string>& sheet, std::string_view schema);

// A load whose schema is not written whole (none, a partial one, or ".."
// alone), from one reading of the file: each column a partial schema
// declares is read as its declared type, every other one is inferred while
// its cells are read as the type inferred so far, and only a column whose
// type changed on the way (past a whole-number column turning decimal) is
// read again. The schema, warnings, table and messages are exactly those of
// `resolved_schema` then `load_file`.
class InferringLoad {
 public:
  // Reads the file, infers its columns and warns as `resolved_schema` does
  // with the partial schema whose columns are `declared`. Throws FileError
  // as `resolved_schema` does.
  InferringLoad(const std::string& path, const std::optional<std::string>& sheet,
                std::span<const csv_inference::DeclaredColumn> declared = {});
  ~InferringLoad();

  // The schema `resolved_schema` gives.
  const std::string& schema() const { return schema_; }
  // The reports the schema was made of.
  const std::vector<csv_inference::ColumnReport>& reports() const { return reports_; }
  // What the constructor warned: columns whose numeric reading broke, then
  // declared columns whose numbers were rounded to fit.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Warns again what the constructor warned.
  void warn() const;
  // What it holds in memory, near enough to bound what is kept by: a value
  // a cell and the bytes of the texts read.
  size_t bytes() const;
  // The load names the file `path` from now on, in its warnings and in
  // what table() throws: the same file, as another script writes it.
  void rename(const std::string& path);
  // The table `load_file` gives with that schema, made once: the columns
  // are handed over. Throws FileError as `load_file` does.
  values::Table table();

  struct Columns;

 private:
  std::string path_;
  std::optional<std::string> sheet_;
  std::string schema_;
  std::vector<csv_inference::ColumnReport> reports_;
  std::vector<std::string> warnings_;
  std::unique_ptr<Columns> columns_;
};

// The reports of every column of the file (a workbook's `sheet`, or its
// first sheet), from one streaming pass that reads no cell as a value and
// warns nothing: what schema_of lists. Throws FileError with the reader's
// text.
std::vector<csv_inference::ColumnReport> streamed_reports(const std::string& path,
                                                          const std::optional<std::string>& sheet);

// Loads whose schema is not written whole, handed from a script's check to
// its run. Checking such a load makes the whole InferringLoad (one
// streaming pass that infers and builds the columns at once) and keeps it
// under the file's identity (device and inode, size, modification and
// change time, sheet, the reader its name picks: however its path is
// written) and the declared columns, up to kKeptLoadBytes in all; the run
// takes it if the file is still the same, so the file is read once for
// both. A run that finds none (the file changed, the load already taken, or
// never checked) reads the file afresh.
//
// What a check or run learned of an unchanged file stays known (up to
// kLearnedAnswers answers): a load's schema with its warnings, read whole or
// from the first part, open's table type, and the failure of either, so the
// editor's next checks of the file read nothing and evaluate none of its
// formulas. Work stopped on the way (a budget crossed, a stop asked) throws
// no FileError and is not kept.

// The schema of the file's inferring load, warning as `resolved_schema`
// does: what was learned of the file, else the load made and kept for the
// run (the first part's schema, kept for checks alone, in a check made
// before any run of a large delimited or JSON-lines file). Throws FileError
// as the InferringLoad constructor does.
std::string checked_inferred_schema(const std::string& path, const std::optional<std::string>& sheet,
                                    std::span<const csv_inference::DeclaredColumn> declared = {});

// The schema a check made before any run loads a large file with: the
// columns of its first part (csv_inference::infer_file_start), declared ones
// as declared. Warns nothing and keeps nothing. Throws FileError as
// `resolved_schema` does.
std::string first_part_schema(const std::string& path, const std::optional<std::string>& sheet,
                              std::span<const csv_inference::DeclaredColumn> declared);

// The file's inferring load for a run to make its table from: the one its
// check kept, when the file is unchanged (warning again as it did), or a
// new one. Throws FileError as the InferringLoad constructor does.
std::unique_ptr<InferringLoad> inferring_load_to_run(const std::string& path, const std::optional<std::string>& sheet,
                                                     std::span<const csv_inference::DeclaredColumn> declared = {});

// Drops every kept load and everything learned of files (for tests and
// benchmarks).
void forget_kept_loads();

// The table of a table-workbench file. Throws FileError: "{path}: {reader
// text}" for a file that can't be read, or "{path} has {n} problem(s):"
// with a line "  - {problem}" for each problem of building the table.
values::Table load_table(const std::string& path);

// load_table, its table type (or failure) kept as learned for the checks.
values::Table opened_table(const std::string& path);

// The type of the file's table for open's check: as learned, else read by
// opened_table. A check made before any run refuses a file larger than
// kCheckedTableFileBytes by its size. Throws FileError as load_table does.
values::Type checked_table_type(const std::string& path);

}  // namespace zelk::file_bridge
