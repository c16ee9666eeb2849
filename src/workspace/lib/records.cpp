// JSON forms of the workspace records and the placing of errors in scripts.
#include "workspace/lib/records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "engine/formatting/format.h"
#include "engine/formatting/shown_text.h"
#include "engine/lexer/source_text.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "workspace/lib/limits.h"

namespace zelk::workspace {

namespace {

// JSON has no NaN or infinity, so a non-finite number is held as null; 2.5 stays 2.5.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// For keys that must always be present: an empty optional becomes null rather than a missing key.
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// An error without a position returns early, so offset, line and column keep the defaults
// Diagnostic gives them.
Diagnostic Diagnostic::from_error(std::string_view script, const values::ExpressionError& error) {
  Diagnostic d;
  d.message = shown_text(error.headline());
  if (!error.position) return d;
  // A position past the end is pulled back to just after the last byte, and line and column are
  // then worked out from that clamped offset, so all three name the same place.
  d.offset = std::min<uint64_t>(*error.position, script.size());
  const syntax::LineColumn at = syntax::line_and_column(script, *d.offset);
  d.line = at.line;
  d.column = at.column;
  return d;
}

// The JSON of a column's record, a comma before it.
size_t column_bytes(const ColumnInfo& column) { return answer_bytes(to_json(column), SIZE_MAX) + 1; }

// Lists a leading run of the schema's columns, while column_count holds the full number. to_json
// compares the two to tell whether the list was cut short.
TableShape shape_of(uint64_t id, const values::Table& table) {
  TableShape shape{id, {}, table.row_count(), table.schema.size()};
  // The brackets, then records while they fit.
  size_t bytes = 2;
  for (const auto& [name, type] : table.schema) {
    ColumnInfo column{shown_text(name), shown_type(type), {}, {}};
    bytes += column_bytes(column);
    // The size is checked before the push, so a column that does not fit is measured but not
    // listed. Stopping there, instead of trying smaller columns further on, keeps entry i of the
    // list equal to column i of the schema.
    if (bytes > kShapeColumnBytes) break;
    shape.columns.push_back(std::move(column));
  }
  return shape;
}

// Headers for the columns from up to but not including to. The budget is split evenly over two
// texts a column, so ten columns make twenty shares; the floor of 1 keeps an empty range from
// dividing by zero.
std::vector<ColumnInfo> headers_of(const values::Table& table, uint64_t from, uint64_t to) {
  // The order matters: to is clamped to the schema first, then from to the new to, so to - from
  // cannot wrap below zero. With 5 columns, a request for 7 to 9 becomes 5 to 5 and gives an empty
  // list.
  to = std::min<uint64_t>(to, table.schema.size());
  from = std::min(from, to);
  // Each name and type its share, the rest of its record (keys, braces, a
  // comma) besides.
  const size_t share = std::min(kShownTextBytes, kWindowHeaderBytes / std::max<uint64_t>(2 * (to - from), 1));
  std::vector<ColumnInfo> headers;
  headers.reserve(to - from);
  for (uint64_t c = from; c < to; ++c) {
    const auto& [name, type] = table.schema[c];
    // Taking only share bytes avoids copying a very long name whole. A name cut here needs at
    // least share + 2 bytes as JSON because of its quotes, so cut_json below still finds it too
    // long, adds the mark and drops a character split at the end.
    ColumnInfo& column = headers.emplace_back(ColumnInfo{name.substr(0, share), shown_type(type, share), {}, {}});
    cut_json(column.name, share);
  }
  return headers;
}

size_t columns_bytes(const std::vector<ColumnInfo>& columns) { return answer_bytes(to_json_list(columns), SIZE_MAX); }

Json to_json(const Diagnostic& d) {
  Json j = Json::object();
  j["message"] = d.message;
  j["line"] = d.line;
  j["column"] = d.column;
  j["offset"] = or_null(d.offset);
  return j;
}

Json to_json(const ColumnInfo& c) {
  Json j = Json::object();
  j["name"] = c.name;
  j["type"] = c.type;
  if (c.confidence) j["confidence"] = *c.confidence;
  if (c.reason) j["reason"] = *c.reason;
  return j;
}

Json to_json(const TableShape& t) {
  Json j = Json::object();
  j["id"] = t.id;
  j["columns"] = to_json_list(t.columns);
  j["rows"] = t.rows;
  // Only when the columns listed are not all of them.
  if (t.column_count != t.columns.size()) j["column_count"] = t.column_count;
  return j;
}

Json to_json(const Binding& b) {
  Json j = Json::object();
  j["name"] = b.name;
  j["type"] = b.type;
  j["kind"] = b.kind;
  return j;
}

// Every key is written on each run, with null for a missing type, display, table or error, so a
// reader can look them up without testing for the key.
Json to_json(const RunResult& r) {
  Json j = Json::object();
  j["ok"] = r.ok;
  j["type"] = or_null(r.type);
  j["display"] = or_null(r.display);
  j["table"] = r.table ? to_json(*r.table) : Json(nullptr);
  j["bindings"] = to_json_list(r.bindings);
  j["warnings"] = r.warnings;
  j["error"] = r.error ? to_json(*r.error) : Json(nullptr);
  j["elapsed_ms"] = number(r.elapsed_ms);
  return j;
}

Json to_json(const CheckResult& r) {
  Json j = Json::object();
  j["ok"] = r.ok;
  j["type"] = or_null(r.type);
  j["error"] = r.error ? to_json(*r.error) : Json(nullptr);
  return j;
}

// Unlike a run's record, unset parts are left out, so a paint with nothing set is an empty object.
// A bar or contrast that is set but not finite is still written, as null.
Json to_json(const CellPaint& p) {
  Json j = Json::object();
  if (p.fill) j["fill"] = *p.fill;
  if (p.text) j["text"] = *p.text;
  if (p.bar) j["bar"] = number(*p.bar);
  if (p.bar_color) j["bar_color"] = *p.bar_color;
  if (p.low_contrast) j["low_contrast"] = number(*p.low_contrast);
  return j;
}

Json to_json(const RowWindow& w) {
  Json j = Json::object();
  j["start"] = w.start;
  Json rows = Json::array();
  for (const auto& row : w.rows) {
    Json cells = Json::array();
    for (const auto& cell : row) cells.push_back(or_null(cell));
    rows.push_back(std::move(cells));
  }
  j["rows"] = std::move(rows);
  // No styles at all means no key; within the list, a null stands for a single cell without paint,
  // so the other paints keep their column positions.
  if (w.styles) {
    Json styles = Json::array();
    for (const auto& row : *w.styles) {
      Json cells = Json::array();
      for (const auto& paint : row) cells.push_back(paint ? to_json(*paint) : Json(nullptr));
      styles.push_back(std::move(cells));
    }
    j["styles"] = std::move(styles);
  }
  if (w.headers) j["headers"] = to_json_list(*w.headers);
  return j;
}

Json to_json(const FileEntry& f) {
  Json j = Json::object();
  j["path"] = f.path;
  j["kind"] = f.kind;
  return j;
}

Json to_json(const ModuleInfo& m) {
  Json j = Json::object();
  j["name"] = m.name;
  j["bundled"] = m.bundled;
  j["members"] = m.members;
  return j;
}

Json to_json(const HistoryEntry& h) {
  Json j = Json::object();
  j["source"] = h.source;
  j["ok"] = h.ok;
  j["summary"] = h.summary;
  j["elapsed_ms"] = number(h.elapsed_ms);
  // Milliseconds since 1970 fit 64 bits for the next half billion years.
  j["at"] = static_cast<uint64_t>(std::min<u128>(h.at, std::numeric_limits<uint64_t>::max()));
  return j;
}

Json to_json(const std::vector<HistoryEntry>& history) { return to_json_list(history); }

Json to_json(const WorkspaceInfo& info) {
  Json j = Json::object();
  j["root"] = info.root;
  j["name"] = info.name;
  j["version"] = info.version;
  if (info.calendar_error) j["calendar_error"] = *info.calendar_error;
  return j;
}

Json to_json(const FilteredView& view) {
  Json j = Json::object();
  j["table"] = to_json(view.table);
  j["expression"] = view.expression;
  j["total_rows"] = view.total_rows;
  return j;
}

Json to_json(const EditOutcome& outcome) {
  Json j = Json::object();
  j["source"] = outcome.source;
  j["run"] = to_json(outcome.run);
  return j;
}

// The limit counts the raw bytes of the text, not its escaped JSON form as cut_json does. A text
// of exactly kShownTextBytes comes back whole; a longer one gives up enough bytes to make room for
// the mark.
std::string shown_text(std::string text) {
  if (text.size() <= kShownTextBytes) return text;
  const std::string_view mark = values::display::kCutMark;
  text.resize(values::display::text_start(text, kShownTextBytes - mark.size()).size());
  text += mark;
  return text;
}

std::string shown_type(const values::Type& type, size_t most) {
  std::string text = type.shown();
  cut_json(text, most);
  return text;
}

// Room is measured in JSON bytes, quotes and mark included. With a mark of 3 bytes and a room of
// 10, used starts at 5, so five plain letters fit, but only two double quotes, which take 2 bytes
// each once escaped. When the room is smaller than quotes and mark, a text that is too long
// becomes the mark alone.
void cut_json(std::string& text, size_t room) {
  if (json_text_bytes(text) <= room) return;
  const std::string_view mark = values::display::kCutMark;
  size_t used = 2 + mark.size();  // quotes and mark
  size_t end = 0;
  while (end < text.size()) {
    const size_t length = values::unicode::decode(text, end).length;
    // Measures one whole character, so the cut cannot fall inside a UTF-8 sequence. The 2 taken
    // off are the quotes json_text_bytes adds to each text, already counted once in used.
    const size_t bytes = json_text_bytes(std::string_view(text).substr(end, length)) - 2;
    if (used + bytes > room) break;
    used += bytes;
    end += length;
  }
  text.resize(end);
  text += mark;
}

// A rest of 1 gives "…and 1 more warning." and 3 gives "…and 3 more warnings."; item is passed in
// the singular.
std::string note_of_rest(size_t rest, std::string_view item) {
  return fmt::format("…and {} more {}{}.", values::format_with_commas(static_cast<int64_t>(rest)), item,
                     rest == 1 ? "" : "s");
}

std::vector<Binding> listed_bindings(std::vector<Binding> bindings) {
  // Types are cut before the list is measured, so one huge type cannot use up the room of the
  // other bindings. The closing entry for those left out is itself a Binding, told apart by its
  // kind "note".
  for (Binding& binding : bindings) cut_json(binding.type, kBindingTypeBytes);
  keep_within(
      bindings, kListedBindingBytes, [](const Binding& b) { return answer_bytes(to_json(b), SIZE_MAX); },
      [](size_t rest) { return Binding{note_of_rest(rest, "binding"), "", "note"}; });
  return bindings;
}

// The run's list keeps every warning this lists: a kept text counts no
// more toward its room than the JSON of its shown text takes of the
// listing's.
static_assert(kListedWarningBytes <= values::kKeptWarningBytes);
static_assert(values::kCountedWarningBytes + 8 <= kShownTextBytes);

std::vector<std::string> listed_warnings(values::Warnings warnings) {
  // Warnings already dropped before this listing are counted here and handed to keep_within, so
  // that the closing note can cover them along with those that do not fit.
  const size_t left_out = warnings.left_out();
  std::vector<std::string> texts = warnings.take_texts();
  for (std::string& warning : texts) warning = shown_text(std::move(warning));
  keep_within(
      texts, kListedWarningBytes, json_text_bytes, [](size_t rest) { return note_of_rest(rest, "warning"); },
      SIZE_MAX, left_out);
  return texts;
}

// Compact, with UTF-8 written as it is and invalid bytes replaced instead of throwing.
// json_text_bytes and count_bytes predict the size of exactly this form, so a change of these
// arguments must be matched there.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The size of a text as dump writes it, without building it. The count starts at the raw bytes
// plus two quotes, and the loop adds only what escaping or replacing costs: a"b is 3 bytes, plus
// 2, plus 1 for the backslash, so 6.
size_t json_text_bytes(std::string_view text) {
  // What dump adds to an ASCII byte: a backslash before a quote, a
  // backslash and the short escapes, "\u00XX" for other control bytes.
  static constexpr std::array<uint8_t, 0x80> kAdded = [] {
    std::array<uint8_t, 0x80> added{};
    // A six-byte escape replaces one byte, hence 5 more. The next loop must come after this one,
    // since it lowers the control bytes with a short escape, such as newline, to 1.
    for (size_t b = 0; b < 0x20; ++b) added[b] = 5;
    for (const char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) added[static_cast<unsigned char>(c)] = 1;
    return added;
  }();
  // Eight bytes at a time while none needs a look of its own: no control
  // byte, quote, backslash or byte past ASCII.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  // Nonzero exactly when some byte of w is zero: subtracting 1 from a zero byte borrows and sets
  // its high bit, and ~w discards bytes whose high bit was already set. XOR with a repeated
  // character turns each match into such a zero.
  const auto has_zero = [](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  size_t bytes = text.size() + 2;
  for (size_t i = 0; i < text.size();) {
    if (text.size() - i >= 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      // The first test catches bytes past ASCII by their high bit, and control bytes because
      // taking 0x20 from them borrows into it. A word that fails is not skipped: one character is
      // handled below, then the next eight bytes are tried from there.
      if (((w | (w - 0x20 * kOnes)) & kHighs) == 0 && !has_zero(w ^ ('"' * kOnes)) && !has_zero(w ^ ('\\' * kOnes))) {
        i += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      bytes += kAdded[byte];
      ++i;
      continue;
    }
    const values::unicode::Decoded d = values::unicode::decode(text, i);
    if (!d.valid) bytes += 2 * d.length;  // each byte becomes U+FFFD's three
    i += d.length;
  }
  return bytes;
}

namespace {

// Walks the value as dump would write it and gives up once bytes passes most, so a huge answer
// costs little to reject. The checks after each member unwind the recursion at once.
void count_bytes(const Json& value, size_t most, size_t& bytes) {
  if (bytes > most) return;
  switch (value.type()) {
    case Json::value_t::object:
      // The test for empty keeps size() - 1 from wrapping. For {"a":1} this adds 2 and no comma,
      // the key and colon 4, and the number 1: 7 in all.
      bytes += 2 + (value.empty() ? 0 : value.size() - 1);  // braces, commas
      for (const auto& [key, member] : value.items()) {
        bytes += json_text_bytes(key) + 1;  // the key and its colon
        count_bytes(member, most, bytes);
        if (bytes > most) return;
      }
      return;
    case Json::value_t::array:
      bytes += 2 + (value.empty() ? 0 : value.size() - 1);
      for (const Json& element : value) {
        count_bytes(element, most, bytes);
        if (bytes > most) return;
      }
      return;
    case Json::value_t::string:
      bytes += json_text_bytes(value.get_ref<const std::string&>());
      return;
    default:
      // Numbers, booleans and null hold no text to escape, so the library's own short output gives
      // their size.
      bytes += value.dump().size();
      return;
  }
}

}  // namespace

// Exact when the result is at most most; a larger result says only that the limit was passed, as
// counting stopped there. Callers that need the full size pass SIZE_MAX.
size_t answer_bytes(const Json& answer, size_t most) {
  size_t bytes = 0;
  count_bytes(answer, most, bytes);
  return bytes;
}

}  // namespace zelk::workspace
