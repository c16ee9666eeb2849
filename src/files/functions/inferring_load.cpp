// InferringLoad: a load whose schema is inferred, whole or but for the
// columns a partial schema declares, reads the file once. Each row's cells
// go to their column's tally and are read at once as the type the tally
// names so far; the plain shapes the tally has read (whole numbers, numbers
// with a point, ISO dates) become values without being read again. A column
// whose type changes after it holds values keeps them only from whole
// numbers to decimals (which read the same digits); any other change, or a
// cell its reader refuses, gives the column up, and it is read again on its
// own by the plain load, which lists the problems. A declared column is read
// as its declared type straight away, its problems listed as it goes.
#include <algorithm>
#include <memory>
#include <utility>

#include "files/inference/column_tally.h"
#include "engine/error/error.h"
#include "engine/values/cells_builder.h"
#include "files/functions/column_reading.h"
#include "engine/schema/cell_cast.h"
#include "engine/schema/editor_types.h"
#include "files/readers/cells.h"

namespace zelk::file_bridge {

namespace {

using csv_inference::Shape;
using csv_inference::ShapedCell;
using table_workbench::ColumnSpec;
using values::Value;

constexpr std::string_view kInt = "int";
constexpr std::string_view kDecimal = "decimal";
constexpr std::string_view kDate = "date";
constexpr std::string_view kText = "text";

// How a column's non-blank cells are read: the plain shapes of its type
// straight from the tally, anything else by the type's cell reader.
enum class Route { Int, Decimal, Date, Text, Reader };

struct Column {
  const std::string* declared_type = nullptr;  // a partial schema's type for the column, if any
  std::unique_ptr<TypedColumn> declared;       // the column read as that type
  csv_inference::ColumnTally tally;
  std::string_view type = kText;  // blanks alone read as text
  Route route = Route::Text;
  std::optional<table_workbench::CellReader> reader;
  values::CellsBuilder values;
  bool reading = true;       // false once the column is given up
  bool all_shaped = true;    // every value so far from a plain shape
  std::size_t filled = 0;    // non-blank values so far
};

}  // namespace

struct InferringLoad::Columns final : tabular::RowSink {
  Columns(std::string_view path, std::span<const csv_inference::DeclaredColumn> declared, bool keep_values)
      : path(path), declared(declared.begin(), declared.end()), keep_values(keep_values) {}

  std::string path;
  std::vector<csv_inference::DeclaredColumn> declared;
  bool keep_values;                  // false: only the tallies, for the reports
  std::optional<FileError> missing;  // a declared name no header has
  std::vector<std::string> header_texts;
  std::vector<std::string> names;  // snake_case
  std::vector<Column> columns;
  std::size_t rows = 0;
  std::size_t short_text_bytes = 0;  // of the inferred text cells too short to share
  SharedTexts shared;

  void headers(const std::vector<std::string>& header, std::size_t expected_rows) override {
    header_texts = header;
    names.reserve(header.size());
    for (const std::string& text : header) names.push_back(values::to_snake_case(text));
    std::vector<const std::string*> types;
    try {
      types = csv_inference::declared_types(path, header_texts, names, declared);
    } catch (csv_inference::InferenceError& error) {
      // Told once the whole file is read, as a read error comes first.
      missing = FileError{std::move(error.text)};
      return;
    }
    columns.resize(header.size());
    for (std::size_t j = 0; j < columns.size(); ++j) {
      Column& column = columns[j];
      column.declared_type = types[j];
      if (column.declared_type != nullptr && keep_values)
        column.declared =
            std::make_unique<TypedColumn>(*table_workbench::editor_type(*column.declared_type), j, expected_rows);
      column.reading = keep_values && column.declared_type == nullptr;
      if (column.reading) column.values = values::CellsBuilder(expected_rows);
    }
  }

  bool reads_numbers() const override {
    return std::any_of(columns.begin(), columns.end(),
                       [](const Column& c) { return c.declared != nullptr && c.declared->reads_units(); });
  }

  void row(std::span<const std::string_view> texts) override { read_row(texts, {}); }
  void sheet_row(std::span<const std::string_view> texts, std::span<const tabular::SheetNumber> held) override {
    read_row(texts, held);
  }

  // A row's cells, with what a workbook held in each when it tells
  // (`held` empty when not): a declared column reads its numbers in its
  // unit, an inferred one reads texts alone.
  void read_row(std::span<const std::string_view> texts, std::span<const tabular::SheetNumber> held) {
    const std::size_t i = rows++;
    for (std::size_t j = 0; j < columns.size(); ++j) {
      Column& column = columns[j];
      const std::string_view cell = texts[j];
      if (column.declared_type != nullptr) {
        if (!column.declared) continue;
        if (held.empty())
          column.declared->read(i, cell, shared);
        else
          column.declared->read(i, cell, shared, held[j]);
        continue;
      }
      const std::string_view text = csv_inference::trimmed_cell(cell);
      if (text.empty()) {
        column.tally.add_blank();
        if (column.reading) column.values.push(Value::blank());
        continue;
      }
      const ShapedCell shaped = csv_inference::shape_of(text);
      if (column.tally.add(i, text, shaped) && column.reading) retarget(column, column.tally.type_name(names[j]));
      if (column.reading) read(column, cell, text.size() == cell.size(), shaped, shared, short_text_bytes);
    }
  }

  // The column's values are to be of `type` from now on.
  static void retarget(Column& column, std::string_view type) {
    if (type == column.type) return;
    if (column.filled > 0) {
      if (!(column.type == kInt && type == kDecimal && column.all_shaped)) return give_up(column);
      // A plain whole number reads as the decimal of the same digits.
      column.values.ints_to_decimals();
    }
    column.type = type;
    column.route = type == kInt ? Route::Int
                   : type == kDecimal ? Route::Decimal
                   : type == kDate    ? Route::Date
                   : type == kText    ? Route::Text
                                      : Route::Reader;
    column.reader.reset();
    if (column.route == Route::Reader) column.reader.emplace(*table_workbench::editor_type(type));
  }

  static void give_up(Column& column) {
    column.reading = false;
    column.values = values::CellsBuilder();
  }

  static void push_text(Column& column, std::string_view cell, SharedTexts& shared, std::size_t& short_text_bytes) {
    if (SharedTexts::worth_sharing(cell)) return column.values.push(shared.value(cell));
    short_text_bytes += cell.size();
    column.values.push_text(cell);
  }

  // Reads a non-blank cell; `plain` when trimming left it as it is.
  static void read(Column& column, std::string_view cell, bool plain, const ShapedCell& shaped, SharedTexts& shared,
                   std::size_t& short_text_bytes) {
    ++column.filled;
    if (plain) {
      switch (column.route) {
        case Route::Int:
          if (shaped.shape == Shape::Int) return column.values.push(Value::integer(shaped.integer));
          break;
        case Route::Decimal:
          if (shaped.shape == Shape::Decimal) return column.values.push(Value::decimal(shaped.decimal));
          if (shaped.shape == Shape::Int) return column.values.push(Value::decimal(values::Decimal::from_i64(shaped.integer)));
          break;
        case Route::Date:
          if (shaped.shape == Shape::Date) return column.values.push(Value::date(shaped.date));
          break;
        case Route::Text:
          return push_text(column, cell, shared, short_text_bytes);
        case Route::Reader:
          break;
      }
    }
    column.all_shaped = false;
    if (column.route == Route::Text) return push_text(column, cell, shared, short_text_bytes);
    if (!column.reader) column.reader.emplace(*table_workbench::editor_type(column.type));
    try {
      column.values.push(column.reader->read(cell));
    } catch (const values::ExpressionError&) {
      give_up(column);  // read again by the plain load, which lists the problem
    }
  }
};

namespace {

// Streams the file through `columns` and reports each header's column, in
// order. Throws FileError: the reader's text, else a declared name that no
// header has.
std::vector<csv_inference::ColumnReport> read_through(const std::string& path, const std::optional<std::string>& sheet,
                                                      InferringLoad::Columns& columns) {
  try {
    tabular::for_each_row(path, sheet, columns);
  } catch (tabular::ReadError& error) {
    throw FileError{std::move(error.text)};
  } catch (const FirstProblem& first) {
    throw first_problem_error(path, columns.names[first.problem.column], first.problem);
  }
  if (columns.missing) throw std::move(*columns.missing);
  std::vector<csv_inference::ColumnReport> reports;
  reports.reserve(columns.columns.size());
  for (std::size_t j = 0; j < columns.columns.size(); ++j) {
    const Column& column = columns.columns[j];
    reports.push_back(column.declared_type != nullptr
                          ? csv_inference::declared_report(columns.names[j], *column.declared_type)
                          : column.tally.report(columns.names[j]));
  }
  return reports;
}

}  // namespace

InferringLoad::InferringLoad(const std::string& path, const std::optional<std::string>& sheet,
                             std::span<const csv_inference::DeclaredColumn> declared)
    : path_(path), sheet_(sheet), columns_(std::make_unique<Columns>(path, declared, true)) {
  reports_ = read_through(path, sheet, *columns_);
  schema_ = reports_schema(path, columns_->header_texts, reports_);
  warnings_ = numeric_break_warnings(path, reports_);
  for (std::size_t j = 0; j < reports_.size(); ++j)
    if (const auto& declared = columns_->columns[j].declared)
      for (const RoundedCell& cell : declared->rounded())
        warnings_.push_back(rounded_warning(path, reports_[j].name, cell));
  warn();
  // Each inferred column keeps its values only when they are of the type
  // reported.
  for (std::size_t j = 0; j < reports_.size(); ++j) {
    Column& column = columns_->columns[j];
    std::string_view type = reports_[j].type;
    if (type.ends_with('?')) type.remove_suffix(1);
    if (column.reading && type != column.type) Columns::give_up(column);
  }
}

InferringLoad::~InferringLoad() = default;

void InferringLoad::warn() const {
  for (const std::string& warning : warnings_) values::warn(warning);
}

size_t InferringLoad::bytes() const {
  return sizeof(InferringLoad) + columns_->rows * columns_->columns.size() * sizeof(Value) +
         columns_->short_text_bytes + columns_->shared.bytes() + schema_.size();
}

void InferringLoad::rename(const std::string& path) {
  if (path == path_) return;
  const std::string was = values::message_text(path_);
  const std::string now = values::message_text(path);
  for (std::string& warning : warnings_)
    if (warning.starts_with(was) && warning.compare(was.size(), 2, ": ") == 0) warning.replace(0, was.size(), now);
  path_ = path;
}

values::Table InferringLoad::table() {
  const std::vector<ColumnSpec> columns = parsed_schema(schema_);
  const std::vector<size_t> positions = header_positions(path_, columns, columns_->header_texts);
  // Headers whose names meet (two with one snake_case form) take the plain
  // load, which settles which header each column reads.
  bool own_header = columns.size() == columns_->columns.size();
  for (size_t j = 0; own_header && j < positions.size(); ++j) own_header = positions[j] == j;
  if (!own_header) return built_table(path_, columns, read_columns(path_, sheet_, columns));

  std::vector<BuiltColumn> built(columns.size());
  std::vector<ColumnSpec> again;  // the columns given up, read again
  std::vector<size_t> again_at;
  for (size_t j = 0; j < columns.size(); ++j) {
    Column& column = columns_->columns[j];
    if (column.declared) {
      built[j] = column.declared->finish();
    } else if (column.reading) {
      built[j].type = *table_workbench::editor_type(columns[j].type);
      built[j].values = column.values.finish();
    } else {
      again.push_back(columns[j]);
      again_at.push_back(j);
    }
  }
  if (!again.empty()) {
    std::vector<BuiltColumn> read = read_columns(path_, sheet_, again);
    for (size_t k = 0; k < read.size(); ++k) {
      for (table_workbench::CellProblem& problem : read[k].problems.listed()) problem.column = again_at[k];
      built[again_at[k]] = std::move(read[k]);
    }
  }
  return built_table(path_, columns, std::move(built));
}

std::vector<csv_inference::ColumnReport> streamed_reports(const std::string& path,
                                                          const std::optional<std::string>& sheet) {
  InferringLoad::Columns columns(path, {}, false);
  return read_through(path, sheet, columns);
}

}  // namespace zelk::file_bridge
