// The records the workspace answers with. Each becomes a JSON object whose
// keys come in a fixed order; an absent value is written as null where the
// page always expects the key and left out where it may be missing.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/values/cell_styles.h"
#include "engine/values/value.h"
#include "workspace/lib/limits.h"

namespace zelk::workspace {

using Json = nlohmann::ordered_json;
using u128 = unsigned __int128;

// An engine error placed in the script: 1-based line, column counted in
// characters, and the byte offset (limited to the script's length).
struct Diagnostic {
  std::string message;  // the error's headline
  uint64_t line = 1;
  uint64_t column = 1;
  std::optional<uint64_t> offset;  // none when the error has no position

  static Diagnostic from_error(std::string_view script, const values::ExpressionError& error);
};

// A table column, a data file's column or a script's member.
struct ColumnInfo {
  std::string name;
  std::string type;
  std::optional<std::string> confidence;
  std::optional<std::string> reason;
};

// A held table described for the grid: its first columns, as many as
// kShapeColumnBytes holds, and how many it has in all; the grid asks for
// the others' names and types with the windows that show them.
struct TableShape {
  uint64_t id = 0;
  std::vector<ColumnInfo> columns;
  uint64_t rows = 0;
  uint64_t column_count = 0;
};
TableShape shape_of(uint64_t id, const values::Table& table);
// Columns from .. to - 1 of the table as a window names them: each text cut
// to an equal share of kWindowHeaderBytes.
std::vector<ColumnInfo> headers_of(const values::Table& table, uint64_t from, uint64_t to);
// The bytes of the columns' JSON list.
size_t columns_bytes(const std::vector<ColumnInfo>& columns);

struct Binding {
  std::string name;
  std::string type;
  std::string kind;  // "let", "const", "fn", "module" or "type"
};

struct RunResult {
  bool ok = false;
  std::optional<std::string> type;
  std::optional<std::string> display;
  std::optional<TableShape> table;
  std::vector<Binding> bindings;
  std::vector<std::string> warnings;
  std::optional<Diagnostic> error;
  double elapsed_ms = 0;
};

struct CheckResult {
  bool ok = true;
  std::optional<std::string> type;
  std::optional<Diagnostic> error;
};

// How one styled cell is painted; every field is left out when absent.
struct CellPaint {
  std::optional<std::string> fill;
  std::optional<std::string> text;
  std::optional<double> bar;
  std::optional<std::string> bar_color;
  std::optional<double> low_contrast;

  // None for a style that sets nothing.
  static std::optional<CellPaint> from_style(const values::CellStyle& style);
  bool operator==(const CellPaint&) const = default;
};

struct RowWindow {
  uint64_t start = 0;
  std::vector<std::vector<std::optional<std::string>>> rows;  // display texts, none for blank
  // Present only for a table with style rules, parallel to `rows`.
  std::optional<std::vector<std::vector<std::optional<CellPaint>>>> styles;
  // The window's columns, when asked for (headers_of).
  std::optional<std::vector<ColumnInfo>> headers;
};

struct FileEntry {
  std::string path;
  std::string kind;  // "zelk", "json", "csv", "dir", or "note" (the path is then the note's text)
};

struct ModuleInfo {
  std::string name;
  bool bundled = true;
  std::vector<std::string> members;
};

struct HistoryEntry {
  std::string source;
  bool ok = false;
  std::string summary;
  double elapsed_ms = 0;
  u128 at = 0;  // wall-clock milliseconds since 1970-01-01T00:00:00Z
};

// A held filtered view of a result table.
struct FilteredView {
  TableShape table;
  std::string expression;  // "true" when there were no filters
  uint64_t total_rows = 0;  // of the unfiltered table
};

// An edited script and the run of it.
struct EditOutcome {
  std::string source;
  RunResult run;
};

struct WorkspaceInfo {
  std::string root;
  std::string name;
  std::string version;
  // Why the folder's "holidays.toml" was not installed (its error's
  // headline), so the page shows it too; the key is left out without one.
  std::optional<std::string> calendar_error;
};

Json to_json(const Diagnostic& d);
Json to_json(const ColumnInfo& c);
Json to_json(const TableShape& t);
Json to_json(const Binding& b);
Json to_json(const RunResult& r);
Json to_json(const CheckResult& r);
Json to_json(const CellPaint& p);
Json to_json(const RowWindow& w);
Json to_json(const FileEntry& f);
Json to_json(const ModuleInfo& m);
Json to_json(const HistoryEntry& h);
Json to_json(const std::vector<HistoryEntry>& history);
Json to_json(const WorkspaceInfo& info);
Json to_json(const FilteredView& view);
Json to_json(const EditOutcome& outcome);

// A list of records as a JSON array, each by its to_json. (J stays a
// template parameter so that only callers that see the whole JSON type
// instantiate it.)
template <class J = Json, class T>
J to_json_list(const std::vector<T>& items) {
  J list = J::array();
  for (const T& item : items) list.push_back(to_json(item));
  return list;
}

// Records the workspace answers whole: each turns into its JSON value by a
// direct call, no table of operations.
namespace erased {
template <class T>
concept ToJson = requires(const T& record) {
  { to_json(record) } -> std::same_as<Json>;
};
}  // namespace erased

// The text the page receives: compact, with bytes that are not UTF-8
// replaced by U+FFFD instead of failing.
std::string dump(const Json& value);
// A text as an answer shows it: whole up to kShownTextBytes, else its start
// within them followed by the cut mark.
std::string shown_text(std::string text);
// A type's display text (values::Type::shown) as an answer shows it: whole
// while its JSON takes at most `most` bytes, else cut there (cut_json).
std::string shown_type(const values::Type& type, size_t most = kShownTextBytes);
// Cuts the text so that its JSON takes at most `room` bytes (the cut mark
// included), at a character boundary; a text that fits is left whole.
void cut_json(std::string& text, size_t room);

// A run's bindings and warnings as its answer lists them: each binding's
// type cut past kBindingTypeBytes, and the first of each list while they
// come to kListedBindingBytes, kListedWarningBytes as JSON, a note closing
// the list counting the rest ("…and 12 more bindings.": a binding of kind
// "note", a warning of that text), the warnings the run's list counted
// without keeping them among the rest.
std::vector<Binding> listed_bindings(std::vector<Binding> bindings);
std::vector<std::string> listed_warnings(values::Warnings warnings);
// The note closing a list of which `rest` `items` are left out.
std::string note_of_rest(size_t rest, std::string_view item);

// Keeps the first items, at most `most_items` of them, while their JSON
// list, a note closing it included when some are left out, comes to at
// most `most` bytes: the note is note(count left out), appended only then.
// `bytes(item)` is an item's JSON. `left_out` items that came after them
// were left out already.
template <class T, class Bytes, class Note>
void keep_within(std::vector<T>& items, size_t most, const Bytes& bytes, const Note& note,
                 size_t most_items = SIZE_MAX, size_t left_out = 0) {
  const auto fitting = [&](size_t room) {
    size_t used = 2 + room;  // brackets, and what closes the list
    size_t count = 0;
    for (; count < items.size() && count < most_items; ++count) {
      used += bytes(items[count]) + 1;  // and its comma
      if (used > most) break;
    }
    return count;
  };
  if (left_out == 0 && fitting(0) == items.size()) return;
  const size_t kept = fitting(bytes(note(items.size() + left_out)) + 1);
  const size_t rest = items.size() + left_out - kept;
  items.resize(kept);
  items.push_back(note(rest));
}

// The bytes dump writes for a text, quotes included (a byte that is not
// UTF-8 counted as the U+FFFD it becomes).
size_t json_text_bytes(std::string_view text);
// The length of dump(answer), counted no further than past `most`.
size_t answer_bytes(const Json& answer, size_t most);

}  // namespace zelk::workspace
