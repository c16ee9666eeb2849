// load_file: the cells of a data file, matched to the schema's columns and
// read as their types. Every cell is read even after a failure, so the
// message counts every problem and lists the first, column by column and
// row by row.

#include <charconv>
#include <cstdint>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/cells_builder.h"
#include "engine/values/checked.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "files/functions/column_reading.h"
#include "files/functions/trial_run.h"
#include "engine/schema/cell_cast.h"
#include "engine/schema/editor_types.h"
#include "engine/schema/schema_spec.h"
#include "engine/schema/validation.h"
#include "files/readers/cells.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/shown_currency.h"
#include "files/serials/serials.h"

namespace zelk::file_bridge {

namespace {

using table_workbench::CellProblem;
using table_workbench::ColumnSpec;
using values::Type;
using values::Value;

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += texts[i];
  }
  return out;
}

}  // namespace

values::Value SharedTexts::value(std::string_view text) {
  // Bytes a streamed file reuses for the next record's field may hold
  // another text by then: the value is kept only while the bytes agree.
  auto [it, added] = values_.try_emplace(Place{text.data(), text.size()});
  if (added || it->second.as_text() != text) {
    it->second = Value::text(text);
    bytes_ += text.size();
  }
  return it->second;
}

std::vector<size_t> header_positions(const std::string& path, const std::vector<ColumnSpec>& columns,
                                     const std::vector<std::string>& headers) {
  // The first header of each lower-cased and each snake_case form, so that
  // matching a wide schema costs no more than its width.
  std::unordered_map<std::string, size_t> by_lower, by_snake;
  by_lower.reserve(headers.size());
  by_snake.reserve(headers.size());
  for (size_t at = 0; at < headers.size(); ++at) {
    by_lower.emplace(values::unicode::ascii_lower(headers[at]), at);
    by_snake.emplace(values::to_snake_case(headers[at]), at);
  }
  std::vector<size_t> positions;
  positions.reserve(columns.size());
  for (const ColumnSpec& column : columns) {
    // The first header either form names.
    size_t at = headers.size();
    if (auto it = by_lower.find(values::unicode::ascii_lower(column.name)); it != by_lower.end()) at = it->second;
    if (auto it = by_snake.find(column.name); it != by_snake.end()) at = std::min(at, it->second);
    if (at == headers.size())
      throw FileError{fmt::format("{}: no column named {} in the header ({})", values::message_text(path),
                                  values::debug_quoted(column.name), values::message_text(joined(headers)))};
    positions.push_back(at);
  }
  return positions;
}

namespace {

// Blank when trimming leaves nothing; the usual cell is decided by its ends.
bool is_blank_cell(std::string_view cell) {
  if (cell.empty()) return true;
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (visible(cell.front()) || visible(cell.back())) return false;
  return values::unicode::trim_white_space(cell).empty();
}

std::string problems_text(const std::string& path, const std::vector<ColumnSpec>& columns,
                          const table_workbench::ProblemList<CellProblem>& problems) {
  return problems.text(fmt::format("{}: {} problem(s):", values::message_text(path), problems.count()),
                       [&](std::string& out, const CellProblem& problem) {
                         const std::string label = problem.column < columns.size() ? columns[problem.column].name : "?";
                         fmt::format_to(std::back_inserter(out), "\n  row {}, column {}: {}", problem.row + 2,
                                        values::debug_quoted(label), problem.message);
                       });
}

NumberUnit unit_of(const Type& type) {
  if (type.is_flat_named("percent")) return NumberUnit::Percent;
  if (type.is_flat_named("tonnage")) return NumberUnit::Tonnage;
  if (type.is_flat_named("currency")) return NumberUnit::Currency;
  if (type.is_flat_named("duration")) return NumberUnit::Duration;
  return NumberUnit::None;
}

// A workbook's number (its digits, as the reader gives them) in `unit`;
// nothing when the unit's value can't hold it, which the type's reader then
// refuses in its own words.
std::optional<Value> number_in_unit(std::string_view digits, NumberUnit unit, uint16_t code) {
  if (unit == NumberUnit::Duration) {
    double days = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), days);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const std::optional<values::Duration> duration = serials::duration_of_days(days);
    if (!duration) return std::nullopt;
    return Value::duration(*duration);
  }
  const std::optional<values::Decimal> amount = values::Decimal::parse(digits);
  if (!amount || values::is_infinite(*amount)) return std::nullopt;
  const values::Unit of = unit == NumberUnit::Percent   ? values::Unit::percent()
                          : unit == NumberUnit::Tonnage ? values::Unit::tonnage()
                          : code != 0 ? values::Unit::money(values::CurrencyCode::of(tabular::unpack_code(code)))
                                      : values::Unit::currency();
  return Value::quantity(values::Quantity::make(*amount, of));
}

// Builds the schema's columns from the rows it is handed: each row's cells
// read column by column, so a row's cells are read while they lie together.
class ColumnBuilder final : public tabular::RowSink {
 public:
  ColumnBuilder(const std::string& path, const std::vector<ColumnSpec>& columns) : path_(path), columns_(columns) {}

  void headers(const std::vector<std::string>& names, size_t expected_rows) override {
    try {
      positions_ = header_positions(path_, columns_, names);
    } catch (FileError& error) {
      // Told once the whole file is read, as a read error comes first.
      missing_ = std::move(error);
      return;
    }
    built_.reserve(columns_.size());
    for (size_t j = 0; j < columns_.size(); ++j)
      built_.emplace_back(*table_workbench::editor_type(columns_[j].type), j, expected_rows);
  }

  void row(std::span<const std::string_view> texts) override {
    const size_t i = rows_++;
    for (size_t j = 0; j < built_.size(); ++j) {
      const size_t at = positions_[j];
      built_[j].read(i, at < texts.size() ? texts[at] : std::string_view(), shared_);
    }
  }

  bool reads_numbers() const override {
    return std::any_of(built_.begin(), built_.end(), [](const TypedColumn& c) { return c.reads_units(); });
  }

  void sheet_row(std::span<const std::string_view> texts, std::span<const tabular::SheetNumber> held) override {
    const size_t i = rows_++;
    for (size_t j = 0; j < built_.size(); ++j) {
      const size_t at = positions_[j];
      if (at < texts.size())
        built_[j].read(i, texts[at], shared_, held[at]);
      else
        built_[j].read(i, std::string_view(), shared_);
    }
  }

  // The columns, once every row is in.
  std::vector<BuiltColumn> finish() {
    if (missing_) throw std::move(*missing_);
    std::vector<BuiltColumn> built;
    built.reserve(built_.size());
    for (TypedColumn& column : built_) built.push_back(column.finish());
    return built;
  }

 private:
  const std::string& path_;
  const std::vector<ColumnSpec>& columns_;
  std::optional<FileError> missing_;
  std::vector<size_t> positions_;
  std::vector<TypedColumn> built_;
  SharedTexts shared_;
  size_t rows_ = 0;
};

}  // namespace

TypedColumn::TypedColumn(values::Type type, size_t index, size_t expected_rows)
    : type_(std::move(type)),
      optional_(type_.is_union()),
      text_((optional_ ? type_.fields()->front().type : type_).is_flat_named("text")),
      unit_(unit_of(optional_ ? type_.fields()->front().type : type_)),
      index_(index),
      reader_(optional_ ? type_.fields()->front().type : type_),
      values_(expected_rows) {}

namespace {
constinit thread_local uint64_t t_declared_cells_read = 0;
}  // namespace

uint64_t declared_cells_read() { return t_declared_cells_read; }

void TypedColumn::read(size_t row, std::string_view cell, SharedTexts& shared, tabular::SheetNumber held) {
  // A number's digits are never a blank cell.
  if (held.number && unit_ != NumberUnit::None) [[unlikely]] {
    // Money in a currency its format can't tell for sure is not read as
    // any: the cell is named instead.
    if (unit_ == NumberUnit::Currency && tabular::is_unsure_currency(held.code)) {
      ++t_declared_cells_read;
      return refuse(row, tabular::unsure_currency_problem(held.code));
    }
    if (std::optional<Value> value = number_in_unit(cell, unit_, held.code)) {
      ++t_declared_cells_read;
      return values_.push(std::move(*value));
    }
  }
  read(row, cell, shared);
}

void TypedColumn::refuse(size_t row, std::string message) {
  CellProblem problem{row, index_, std::move(message)};
  // A trial asks only whether the load fails, which this answers.
  if (TrialRun::active()) throw FirstProblem{std::move(problem)};
  problems_.add(std::move(problem));
  values_.push(Value::blank());
}

void TypedColumn::read(size_t row, std::string_view cell, SharedTexts& shared) {
  ++t_declared_cells_read;
  if (optional_ && is_blank_cell(cell)) return values_.push(Value::blank());
  try {
    if (text_ && SharedTexts::worth_sharing(cell)) return values_.push(shared.value(cell));
    bool rounded = false;
    Value value = reader_.read(cell, &rounded);
    if (rounded && rounded_.size() < kRoundingKinds) [[unlikely]]
      keep_rounded(row, cell, value);
    values_.push(std::move(value));
  } catch (values::ExpressionError& error) {
    refuse(row, std::move(error.message));
  }
}

void TypedColumn::keep_rounded(size_t row, std::string_view cell, const Value& value) {
  // Told by the value, so a cell of a kind already kept copies nothing.
  const bool infinite = read_as_infinity(value);
  for (const RoundedCell& kept : rounded_)
    if (read_as_infinity(kept.value) == infinite) return;
  rounded_.push_back(RoundedCell{row, std::string(cell), value});
}

BuiltColumn TypedColumn::finish() {
  return BuiltColumn{std::move(type_), values_.finish(), std::move(problems_), std::move(rounded_)};
}

std::vector<BuiltColumn> read_columns(const std::string& path, const std::optional<std::string>& sheet,
                                      const std::vector<ColumnSpec>& columns) {
  ColumnBuilder builder(path, columns);
  try {
    tabular::for_each_row(path, sheet, builder);
  } catch (tabular::ReadError& error) {
    throw FileError{std::move(error.text)};
  } catch (const FirstProblem& first) {
    throw first_problem_error(path, columns[first.problem.column].name, first.problem);
  }
  return builder.finish();
}

FileError first_problem_error(const std::string& path, std::string_view name, const CellProblem& problem) {
  return FileError{fmt::format("{}: row {}, column {}: {} (the file was read no further)", values::message_text(path),
                               problem.row + 2, values::debug_quoted(name), problem.message)};
}

values::Table built_table(const std::string& path, const std::vector<ColumnSpec>& columns,
                          std::vector<BuiltColumn> built) {
  // Problems are listed column by column, and within a column row by row.
  table_workbench::ProblemList<CellProblem> problems;
  for (BuiltColumn& column : built) problems.append(std::move(column.problems));
  std::vector<values::SchemaEntry> entries;
  std::vector<values::ColumnStore> stores;
  entries.reserve(built.size());
  stores.reserve(built.size());
  for (size_t j = 0; j < built.size(); ++j) {
    entries.emplace_back(columns[j].name, std::move(built[j].type));
    stores.push_back(std::move(built[j].values));
  }
  if (!problems.empty()) throw FileError{problems_text(path, columns, problems)};
  try {
    return values::Table::make(std::move(entries), std::move(stores));
  } catch (const values::ExpressionError& error) {
    throw FileError{fmt::format("{}: 1 problem(s):\n  column {}: {}", values::message_text(path),
                                values::debug_quoted(columns.empty() ? "?" : columns.front().name), error.message)};
  }
}

std::vector<ColumnSpec> parsed_schema(std::string_view schema) {
  try {
    return table_workbench::parse_schema_spec(schema);
  } catch (const values::ExpressionError& error) {
    throw FileError{error.message};
  }
}

values::Table load_file(const std::string& path, const std::optional<std::string>& sheet, std::string_view schema) {
  const std::vector<ColumnSpec> columns = parsed_schema(schema);
  std::vector<BuiltColumn> built = read_columns(path, sheet, columns);
  for (size_t j = 0; j < built.size(); ++j)
    for (const RoundedCell& cell : built[j].rounded) values::warn(rounded_warning(path, columns[j].name, cell));
  return built_table(path, columns, std::move(built));
}

}  // namespace zelk::file_bridge
