// Reading and writing the workbench file. The whole file is read into one
// text before parsing; the document is written a row at a time through the
// replace-file helper.
#include "files/workbench/workbench_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/formatting/format.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/unicode.h"
#include "files/replace_file/replace_file.h"
#include "files/workbench/limits.h"
#include "files/workbench/payload_reader.h"

namespace zelk::table_workbench {

namespace {

[[noreturn]] void system_failure(int error) { throw WorkbenchError{std::strerror(error)}; }

// The file as UTF-8 text; the system's own text when it can't be read. A
// file larger than kMaxTableFileBytes is refused by its size, unread, and
// one that grows past it while read by the byte past it.
std::string read_text(const std::string& path) {
  // Only a regular file is opened: a pipe would make the read wait.
  std::error_code error;
  const beneath::Fd file = beneath::open_regular(path, error);
  if (error) throw WorkbenchError{error.message()};
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) system_failure(errno);
  const auto too_large = [](uint64_t size) {
    return WorkbenchError{fmt::format("the file is {} bytes; a table file may have at most {} bytes",
                                      values::format_with_commas(static_cast<int64_t>(size)),
                                      values::format_with_commas(static_cast<int64_t>(kMaxTableFileBytes)))};
  };
  if (static_cast<uint64_t>(info.st_size) > kMaxTableFileBytes) throw too_large(static_cast<uint64_t>(info.st_size));
  // A check that opens the file stops reading it once past its time.
  std::string text = beneath::read_to_end(file.get(), error, kMaxTableFileBytes + 1, &eval::RunBudget::poll_here);
  if (error) throw WorkbenchError{error.message()};
  if (text.size() > kMaxTableFileBytes) throw too_large(text.size());
  if (!values::unicode::is_valid_utf8(text)) throw WorkbenchError{"the file is not UTF-8 text"};
  return text;
}

// --- the written layout ---------------------------------------------------------

// A JSON string: the quote, the backslash and the controls escaped (the
// short forms where JSON has them, else \u00XX in lower case); everything
// else, DEL and non-ASCII included, as it is.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        else
          out += c;
    }
  }
  out += '"';
}

// Two spaces a level.
void new_line(std::string& out, int level) {
  out += '\n';
  out.append(static_cast<size_t>(level) * 2, ' ');
}

// "[]" for no elements; otherwise "[", one element a line one level deeper,
// "]". `element(i)` appends element i; `boundary()` follows each one.
template <class Element, class Boundary>
void append_list(std::string& out, size_t count, int level, Element&& element, Boundary&& boundary) {
  if (count == 0) {
    out += "[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    new_line(out, level + 1);
    element(i);
    boundary();
  }
  new_line(out, level);
  out += ']';
}

template <class Element>
void append_list(std::string& out, size_t count, int level, Element&& element) {
  append_list(out, count, level, std::forward<Element>(element), [] {});
}

void append_key(std::string& out, std::string_view key, int level, bool first) {
  if (!first) out += ',';
  new_line(out, level);
  append_string(out, key);
  out += ": ";
}

void append_column(std::string& out, const ColumnSpec& column, int level) {
  out += '{';
  append_key(out, "name", level + 1, true);
  append_string(out, column.name);
  append_key(out, "type", level + 1, false);
  append_string(out, column.type);
  append_key(out, "formula", level + 1, false);
  append_string(out, column.formula);
  new_line(out, level);
  out += '}';
}

// The document into the sink, a row at a time: `row_size(r)` is row r's
// number of cells and `append_cell(out, r, c)` appends the JSON string of
// one of them.
template <class RowSize, class AppendCell>
void write_document(file_bridge::FileSink& sink, const std::vector<ColumnSpec>& schema, size_t rows,
                    RowSize&& row_size, AppendCell&& append_cell) {
  constexpr int kStateLevel = 1, kListLevel = 2, kItemLevel = 3;
  std::string& out = sink.text();
  out += '{';
  append_key(out, "version", kStateLevel, true);
  out += std::to_string(kPayloadVersion);
  append_key(out, "state", kStateLevel, false);
  out += '{';
  append_key(out, "schema", kListLevel, true);
  append_list(out, schema.size(), kListLevel, [&](size_t k) { append_column(out, schema[k], kItemLevel); });
  append_key(out, "rows", kListLevel, false);
  append_list(
      out, rows, kListLevel,
      [&](size_t r) { append_list(out, row_size(r), kItemLevel, [&](size_t c) { append_cell(out, r, c); }); },
      [&] { sink.boundary(); });
  new_line(out, kStateLevel);
  out += '}';
  new_line(out, 0);
  out += '}';
}

void write_state(const TableEditorState& state, file_bridge::FileSink& sink) {
  write_document(
      sink, state.schema, state.rows.size(), [&](size_t r) { return state.rows[r].size(); },
      [&](std::string& out, size_t r, size_t c) { append_string(out, state.rows[r][c]); });
}

// Writes through the replace-file helper; its failure becomes the
// WorkbenchError of the file system's text.
void replace_with(const std::string& path, const std::function<void(file_bridge::FileSink&)>& write,
                  const file_bridge::FileWriter& writer = file_bridge::write_all) {
  try {
    file_bridge::replace_file_with(path, write, writer);
  } catch (const std::system_error& error) {
    throw WorkbenchError{error.what()};
  }
}

}  // namespace

TableEditorState load_state(const std::string& path) {
  const std::string text = read_text(path);
  TablePayload payload;
  try {
    payload = read_payload(text);
  } catch (const WorkbenchError& error) {
    throw WorkbenchError{fmt::format("Invalid table file: {}", error.text)};
  }
  if (payload.version != kPayloadVersion)
    throw WorkbenchError{fmt::format("Unsupported table file version {}.", payload.version)};
  return std::move(payload.state);
}

std::string state_document(const TableEditorState& state) {
  file_bridge::FileSink sink;
  write_state(state, sink);
  return std::move(sink.text());
}

void save_state(const TableEditorState& state, const std::string& path) {
  replace_with(path, [&](file_bridge::FileSink& sink) { write_state(state, sink); });
}

void save_table_document(const values::Table& table, const std::string& path, const file_bridge::FileWriter& writer) {
  const std::vector<ColumnSpec> schema = editor_schema_of(table);
  const size_t rows = table.columns.empty() ? 0 : table.columns.front().size();
  const auto append_cell = [&](std::string& out, size_t r, size_t c) {
    // One cell at a time: a compact column makes no cells for the save.
    const values::Value cell = table.columns[c].value_at(r);
    if (cell.is_text()) return append_string(out, cell.as_text());
    append_string(out, column_cell_text(cell, table.schema[c].first));
  };
  const auto write = [&](file_bridge::FileSink& sink) {
    write_document(sink, schema, rows, [&](size_t) { return table.columns.size(); }, append_cell);
  };
  replace_with(path, write, writer);
}

}  // namespace zelk::table_workbench
