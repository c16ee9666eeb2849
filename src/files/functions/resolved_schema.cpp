// The schema a load reads with. A complete written schema is taken as it
// stands, so the file is not read for it; otherwise the file's columns are
// inferred, with the declared ones of a partial schema taken as declared.
#include <unordered_map>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/checked.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "files/functions/column_reading.h"
#include "engine/schema/schema_spec.h"
#include "files/readers/cells.h"

namespace zelk::file_bridge {

namespace {

// The mark counts only as a schema's last entry. Anywhere else it stays in the text handed to the
// schema parser.
constexpr std::string_view kOpenEnd = "..";
constexpr size_t kHeaderLines = 2;  // row numbers count the header as line 1
constexpr size_t kDateBytes = 10;   // YYYY-MM-DD; a date-time is longer

// Turns the parser's ExpressionError into the FileError this file's callers expect. Only the
// message is carried over; load's type check adds the call's position when it rethrows.
std::vector<table_workbench::ColumnSpec> parsed(std::string_view text) {
  try {
    return table_workbench::parse_schema_spec(text);
  } catch (const values::ExpressionError& error) {
    throw FileError{error.message};
  }
}

}  // namespace

// The split at commas only looks for a closing "..", so it needs to know nothing of how an entry
// is written. Blank entries are dropped, so "A, B, .., " still counts as ending in "..".
WrittenSchema load_schema(std::string_view written) {
  std::vector<std::string_view> parts;
  for (std::string_view rest = written;;) {
    const size_t comma = rest.find(',');
    const std::string_view part = values::unicode::trim_white_space(rest.substr(0, comma));
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Testing for no parts first keeps back() off an empty vector. A blank text, or one of commas
  // alone, thus goes to the parser like a complete schema.
  if (parts.empty() || parts.back() != kOpenEnd) {
    // Parsed only for the error it may throw. The result is dropped and the text is returned
    // exactly as written.
    parsed(written);
    return std::string(written);
  }
  std::vector<csv_inference::DeclaredColumn> declared;
  // ".." alone declares nothing, so the parser is never handed an empty text.
  if (parts.size() == 1) return declared;
  std::string before;
  // Stops one short of the end to leave out the "..". "A, , B, .." is rebuilt as "A, B", and a
  // comma inside an entry is put back by the join.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) before += ", ";
    before += parts[i];
  }
  for (auto& column : parsed(before)) declared.emplace_back(std::move(column.name), std::move(column.type));
  return declared;
}

std::string resolved_schema(const std::string& path, const std::optional<std::string>& sheet,
                            const std::optional<std::string>& written) {
  std::vector<csv_inference::DeclaredColumn> declared;
  if (written) {
    WrittenSchema schema = load_schema(*written);
    if (auto* complete = std::get_if<std::string>(&schema)) return std::move(*complete);
    declared = std::move(std::get<1>(schema));
  }
  // Declared outside the try because the headers are still needed after it, for the messages of
  // reports_schema.
  tabular::SharedCells cells;
  std::vector<csv_inference::ColumnReport> reports;
  try {
    cells = tabular::read_cells(path, sheet);
    reports = csv_inference::infer_cells(path, *cells, declared);
  } catch (tabular::ReadError& error) {
    throw FileError{std::move(error.text)};
  } catch (csv_inference::InferenceError& error) {
    throw FileError{std::move(error.text)};
  }
  // Made before the warnings, so a header that gives no usable name throws without warning first.
  std::string schema = reports_schema(path, cells->headers, reports);
  warn_numeric_breaks(path, reports);
  return schema;
}

// A column's type here rests on the first part alone, so later cells may give the whole file's
// schema another type. The header goes through the same checks as in a whole read.
std::string first_part_schema(const std::string& path, const std::optional<std::string>& sheet,
                              std::span<const csv_inference::DeclaredColumn> declared) {
  csv_inference::FirstReports first;
  try {
    first = csv_inference::infer_file_start(path, sheet, declared);
  } catch (csv_inference::InferenceError& error) {
    throw FileError{std::move(error.text)};
  }
  return reports_schema(path, first.headers, first.reports);
}

// Headers and reports must run in the same order, one header to each report, since a report's
// index picks the header quoted in a message.
std::string reports_schema(const std::string& path, std::span<const std::string> headers,
                           std::span<const csv_inference::ColumnReport> reports) {
  // Each name's first header, to tell a later one that makes it again.
  std::unordered_map<std::string_view, size_t> first;
  // The keys are views into the reports' own names, so the reports must stay unchanged while the
  // map is in use.
  first.reserve(reports.size());
  for (size_t j = 0; j < reports.size(); ++j) {
    const std::string& name = reports[j].name;
    // Tested before the duplicate check, so two nameless headers are reported as nameless and not
    // as sharing a name.
    if (name.empty())
      throw FileError{fmt::format("{}: column {} of the header, {}, has no letters or digits to make a column name of.",
                                  values::message_text(path), j + 1, values::debug_quoted(headers[j]))};
    // emplace leaves an existing entry alone, so `at` still holds the earlier header. If the
    // headers at indexes 0 and 2 make the same name, the message says columns 1 and 3.
    if (const auto [at, added] = first.emplace(name, j); !added)
      throw FileError{fmt::format("{}: columns {} and {} of the header both make the column name {}.",
                                  values::message_text(path), at->second + 1, j + 1, values::debug_quoted(name))};
  }
  return csv_inference::schema_string(reports);
}

// Returns the texts instead of warning, so a caller can keep them and warn again later. A break's
// row is printed as it comes, without kHeaderLines added.
std::vector<std::string> numeric_break_warnings(const std::string& path,
                                                std::span<const csv_inference::ColumnReport> reports) {
  std::vector<std::string> warnings;
  for (const auto& report : reports) {
    if (!report.numeric_break) continue;
    // The text's length picks the wording: "1900-02-29" has 10 bytes and gives "dates", while a
    // longer text gives "date-times". The workbook note goes by the first ten characters, so it
    // shows for both.
    if (const auto& cell = *report.numeric_break; cell.missing_day) {
      // Workbooks count a 29 February 1900 (serial 60), which reads as this
      // day; any other such cell is a typing slip.
      warnings.push_back(fmt::format(
          "{}: column {} looked like {}, but row {} is {}, a day that does not exist{}, so it's text. Pass a schema "
          "to load() to make that an error instead.",
          values::message_text(path), values::debug_quoted(report.name),
          cell.text.size() == kDateBytes ? "dates" : "date-times", cell.row, values::debug_quoted(cell.text),
          cell.text.starts_with("1900-02-29") ? " (workbooks count a 29 February 1900)" : ""));
      continue;
    }
    warnings.push_back(fmt::format(
        "{}: column {} looked numeric, but row {} is {}, so it's text. Pass a schema to load() to make that an "
        "error instead.",
        values::message_text(path), values::debug_quoted(report.name), report.numeric_break->row,
        values::debug_quoted(report.numeric_break->text)));
  }
  return warnings;
}

void warn_numeric_breaks(const std::string& path, std::span<const csv_inference::ColumnReport> reports) {
  for (const std::string& warning : numeric_break_warnings(path, reports)) values::warn(warning);
}

// The order of the tests matters: as_decimal is reached only for a number that is not a whole one.
bool read_as_infinity(const values::Value& value) {
  return value.is(values::Kind::Number) && !value.is_int() && values::is_infinite(value.as_decimal());
}

// The cell's row counts data rows from 0, so row 0 is reported as row 2, the line just below the
// header.
std::string rounded_warning(const std::string& path, std::string_view column, const RoundedCell& cell) {
  // The largest magnitude is no rounding of the digits but stands for ∞.
  const bool infinite = read_as_infinity(cell.value);
  return fmt::format("{}: column {} rounds row {}, {}, to {}: {}. Load the column as text to keep every digit.",
                     values::message_text(path), values::debug_quoted(column), cell.row + kHeaderLines,
                     values::debug_quoted(cell.text), values::format_result(cell.value),
                     infinite ? "a decimal's largest magnitude stands for infinity"
                              : "a decimal keeps at most 28 places and about 28 significant digits");
}

}  // namespace zelk::file_bridge
