// The steps of loading a data file that the loads share: the schema read,
// its columns matched to the header, the cells read as the columns' types,
// and the table made of them with every problem listed.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/schema/cell_cast.h"
#include "engine/values/cells_builder.h"
#include "engine/values/value.h"
#include "files/functions/limits.h"
#include "files/functions/loading.h"
#include "engine/schema/schema_spec.h"
#include "engine/schema/validation.h"
#include "files/readers/cells.h"

namespace zelk::file_bridge {

// One text value for all the cells of a load whose text is the very same
// bytes (and still equal to it): the reader keeps a text that repeats (a
// shared string, a repeated cell) once, and the table then holds it once
// too instead of a copy a column. Short texts, which the columns code
// anyway, are not looked up.
class SharedTexts {
 public:
  // Whether a text is long enough to be looked up.
  static bool worth_sharing(std::string_view text) { return text.size() >= kSharedTextBytes; }
  // The text as a value, the one given before for the same bytes.
  values::Value value(std::string_view text);
  // The bytes of the texts made so far (a text made again counts again).
  size_t bytes() const { return bytes_; }

 private:
  struct Place {
    const char* data;
    size_t size;
    bool operator==(const Place&) const = default;
  };
  struct PlaceHash {
    size_t operator()(const Place& p) const { return std::hash<const char*>()(p.data) ^ (p.size * 0x9E3779B97F4A7C15ull); }
  };
  std::unordered_map<Place, values::Value, PlaceHash> values_;
  size_t bytes_ = 0;
};

// A cell of a column whose number was rounded to fit its type.
struct RoundedCell {
  size_t row = 0;      // the data-row index
  std::string text;    // the cell as the file has it
  values::Value value;  // what it reads as
};

// The two ways a number is rounded to fit a decimal, each told in its own
// words: read as infinity (the largest magnitude stands for it), or
// rounded otherwise (a nonzero value read as zero, digits dropped).
inline constexpr size_t kRoundingKinds = 2;
// Whether a rounded cell's value was read as infinity.
bool read_as_infinity(const values::Value& value);

// A column read as its type, and the cells it could not read (a blank each).
struct BuiltColumn {
  values::Type type;
  values::ColumnStore values;  // in compact form where the cells have one
  table_workbench::ProblemList<table_workbench::CellProblem> problems;  // `column` is the index among those read
  std::vector<RoundedCell> rounded;  // the first cell rounded each way, in row order
};

// The first cell a column can't read, in a trial run (trial_run.h): the
// read stops there, and the load fails with first_problem_error.
struct FirstProblem {
  table_workbench::CellProblem problem;
};

// The failure of a load of `path` stopped at its first problem, in the
// column `name`.
FileError first_problem_error(const std::string& path, std::string_view name, const table_workbench::CellProblem& problem);

// The units a workbook's number is read in by a column of their type: the
// number itself is a percent's fraction (0.125 for 12.5%), an amount of
// tonnes or of the currency its format shows (dollars when it shows none;
// a cell whose format shows one it can't tell for sure is a problem), or a
// length of time in days, as the workbook writer writes them.
enum class NumberUnit : uint8_t { None, Percent, Tonnage, Currency, Duration };

// One column read as the type a schema gives it, as every load reads such a
// column: an empty cell of an optional column is blank, and each cell the
// type's reader refuses is a problem (and a blank), so all are counted and
// the first listed; in a trial run the first throws FirstProblem.
class TypedColumn {
 public:
  // `type` is the column's type (T or T?); `index` its place among the
  // columns read, which its problems carry.
  TypedColumn(values::Type type, size_t index, size_t expected_rows);

  // The cell of data row `row`.
  void read(size_t row, std::string_view cell, SharedTexts& shared);
  // A workbook's cell, with what it held there: a number is read in the
  // column's unit. Apart, so other files' cells pay nothing for it.
  void read(size_t row, std::string_view cell, SharedTexts& shared, tabular::SheetNumber held);
  // Whether a workbook's number is read in the column's unit.
  bool reads_units() const { return unit_ != NumberUnit::None; }
  // The first cell read so far rounded each way, in row order.
  const std::vector<RoundedCell>& rounded() const { return rounded_; }
  // The column, once every row is in.
  BuiltColumn finish();

 private:
  values::Type type_;
  bool optional_;
  bool text_;  // read as the cell's text itself
  NumberUnit unit_;
  size_t index_;
  table_workbench::CellReader reader_;
  values::CellsBuilder values_;
  table_workbench::ProblemList<table_workbench::CellProblem> problems_;
  std::vector<RoundedCell> rounded_;

  // The cell as a problem (and a blank); in a trial run, the first.
  void refuse(size_t row, std::string message);
  // Keeps the cell when it is the first rounded its way.
  void keep_rounded(size_t row, std::string_view cell, const values::Value& value);
};

// The schema's columns. Throws FileError with the schema parser's message.
std::vector<table_workbench::ColumnSpec> parsed_schema(std::string_view schema);

// For each schema column, the position of its header: the first whose text
// equals the name but for ASCII case, or whose snake_case form is the name.
// Throws FileError for a name no header matches.
std::vector<size_t> header_positions(const std::string& path, const std::vector<table_workbench::ColumnSpec>& columns,
                                     const std::vector<std::string>& headers);

// The file's cells of each column, read as its type. Throws FileError: the
// file can't be read, or a column is missing from the header.
std::vector<BuiltColumn> read_columns(const std::string& path, const std::optional<std::string>& sheet,
                                      const std::vector<table_workbench::ColumnSpec>& columns);

// The table of the built columns, named as `columns`. Throws FileError
// counting every problem and listing the first, column by column and row
// by row.
values::Table built_table(const std::string& path, const std::vector<table_workbench::ColumnSpec>& columns,
                          std::vector<BuiltColumn> built);

// The schema text of a file's column reports (one a header, in order), for
// a load to read the file with. Throws FileError naming the file and the
// header's position for a header that makes no column name, or the same
// one as an earlier header.
std::string reports_schema(const std::string& path, std::span<const std::string> headers,
                           std::span<const csv_inference::ColumnReport> reports);

// Warns once per column whose numeric reading broke.
void warn_numeric_breaks(const std::string& path, std::span<const csv_inference::ColumnReport> reports);
// The warnings warn_numeric_breaks gives, one a column.
std::vector<std::string> numeric_break_warnings(const std::string& path,
                                                std::span<const csv_inference::ColumnReport> reports);

// The warning of a column whose number was rounded on reading, naming the
// file, the column and its first cell rounded that way.
std::string rounded_warning(const std::string& path, std::string_view column, const RoundedCell& cell);

}  // namespace zelk::file_bridge
