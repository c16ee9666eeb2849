// The delimited layout: a header record, one record per row, fields quoted
// only when they must be, records ended by a line feed.
#include <fmt/format.h>

#include <system_error>

#include "files/functions/saving.h"
#include "files/workbench/workbench_file.h"

namespace zelk::file_bridge {

namespace {

using values::Value;

// A byte a reader may trim from the end of an unquoted field: white space,
// and with it every other control, which quotes keep alike.
bool at_risk(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Appends a field, in double quotes (inner ones doubled) when it holds the
// delimiter, a double quote, a carriage return or a line feed, or begins or
// ends with white space (or another control), which only quotes keep.
void append_field(std::string& out, std::string_view field, char delimiter) {
  if (field.find_first_of(std::string_view{"\"\r\n"}) == std::string_view::npos &&
      field.find(delimiter) == std::string_view::npos &&
      (field.empty() || (!at_risk(field.front()) && !at_risk(field.back())))) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Appends the cell's field: empty for a blank, else its cell text.
void append_cell(std::string& out, const Value& v, char delimiter) {
  if (v.is_blank()) return;
  if (v.is_text()) return append_field(out, v.as_text(), delimiter);
  if (v.is_int()) {
    fmt::format_to(std::back_inserter(out), "{}", v.as_int());
    return;
  }
  append_field(out, table_workbench::untyped_cell_text(v, delimiter == '\t' ? "TSV file" : "CSV file"), delimiter);
}

// Ends a record; one in which nothing was written is "" so that it still
// reads back as a record.
void end_record(std::string& out, size_t record_start) {
  if (out.size() == record_start) out += "\"\"";
  out += '\n';
}

}  // namespace

void write_delimited(const values::Table& table, char delimiter, FileSink& sink) {
  std::string& out = sink.text();
  const size_t header_start = out.size();
  for (size_t k = 0; k < table.schema.size(); ++k) {
    if (k > 0) out += delimiter;
    append_field(out, table.schema[k].first, delimiter);
  }
  end_record(out, header_start);
  sink.boundary();
  const uint64_t rows = table.row_count();
  uint64_t r = 0;
  size_t k = 0;
  try {
    for (; r < rows; ++r) {
      const size_t start = out.size();
      for (k = 0; k < table.columns.size(); ++k) {
        if (k > 0) out += delimiter;
        // One cell at a time: a compact column makes no cells for the save.
        append_cell(out, table.columns[k].value_at(r), delimiter);
      }
      end_record(out, start);
      sink.boundary();
    }
  } catch (const table_workbench::WorkbenchError& error) {
    throw table_workbench::refused_cell(table.schema[k].first, r, error.text);
  }
}

std::string delimited_text(const values::Table& table, char delimiter) {
  FileSink sink;
  write_delimited(table, delimiter, sink);
  return std::move(sink.text());
}

std::optional<std::string> save_delimited(const values::Table& table, const std::filesystem::path& path,
                                          char delimiter, const FileWriter& writer) {
  return save_text(path, [&](FileSink& sink) { write_delimited(table, delimiter, sink); }, writer);
}

}  // namespace zelk::file_bridge
