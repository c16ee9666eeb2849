// Reading and writing the workbench file. The whole file is read into one
// text before parsing, and the whole document is rendered into one buffer
// before it is written.
#include "files/workbench/workbench_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "engine/values/unicode.h"
#include "files/replace_file/replace_file.h"
#include "files/workbench/payload_reader.h"

namespace zelk::table_workbench {

namespace {

[[noreturn]] void system_failure(int error) { throw WorkbenchError{std::strerror(error)}; }

// The file as UTF-8 text; the system's own text when it can't be read.
std::string read_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) system_failure(errno);
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      system_failure(error);
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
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

// "[]" when empty; otherwise one element a line, one level deeper.
template <class List, class Element>
void append_list(std::string& out, const List& list, int level, Element&& element) {
  if (list.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    new_line(out, level + 1);
    element(list[i]);
  }
  new_line(out, level);
  out += ']';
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
  constexpr int kStateLevel = 1, kListLevel = 2, kItemLevel = 3;
  std::string out = "{";
  append_key(out, "version", kStateLevel, true);
  out += std::to_string(kPayloadVersion);
  append_key(out, "state", kStateLevel, false);
  out += '{';
  append_key(out, "schema", kListLevel, true);
  append_list(out, state.schema, kListLevel, [&](const ColumnSpec& column) { append_column(out, column, kItemLevel); });
  append_key(out, "rows", kListLevel, false);
  append_list(out, state.rows, kListLevel, [&](const std::vector<std::string>& row) {
    append_list(out, row, kItemLevel, [&](const std::string& cell) { append_string(out, cell); });
  });
  new_line(out, kStateLevel);
  out += '}';
  new_line(out, 0);
  out += '}';
  return out;
}

void save_state(const TableEditorState& state, const std::string& path) {
  const std::string document = state_document(state);
  try {
    file_bridge::replace_file(path, std::span(reinterpret_cast<const uint8_t*>(document.data()), document.size()));
  } catch (const std::system_error& error) {
    throw WorkbenchError{error.code().message()};
  }
}

}  // namespace zelk::table_workbench
