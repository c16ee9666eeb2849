// The records the workspace answers with. Each becomes a JSON object whose
// keys come in a fixed order; an absent value is written as null where the
// page always expects the key and left out where it may be missing.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/values/cell_styles.h"
#include "engine/values/value.h"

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

// A held table described for the grid.
struct TableShape {
  uint64_t id = 0;
  std::vector<ColumnInfo> columns;
  uint64_t rows = 0;
};
TableShape shape_of(uint64_t id, const values::Table& table);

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

// The bytes dump writes for a text, quotes included (a byte that is not
// UTF-8 counted as the U+FFFD it becomes).
size_t json_text_bytes(std::string_view text);
// The length of dump(answer), counted no further than past `most`.
size_t answer_bytes(const Json& answer, size_t most);

}  // namespace zelk::workspace
