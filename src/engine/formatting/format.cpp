// format_result: the display text of any value. Scalars are written
// directly; values that hold values (arrays, columns, structs, tables,
// matrices) are walked with an explicit stack of frames, so a value nested
// thousands deep needs no deep call stack; the walk polls the thread's work
// watch as it goes (work_poll.h).
#include "engine/formatting/format.h"

#include <vector>

#include "engine/formatting/format_internal.h"
#include "engine/formatting/grid.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

constexpr std::string_view kEmptyTable = "(empty table)";
// Room reserved per grid cell before its texts are known.
constexpr size_t kTypicalCellBytes = 8;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kLowerHexDigits[] = "0123456789abcdef";

void append_hex_byte(std::string& out, uint8_t b, const char* digits) {
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

void append_char(std::string& out, Char c) {
  if (unicode::is_scalar_value(c.codepoint)) {
    unicode::append_utf8(out, c.codepoint);
    return;
  }
  out += "\\u{";
  char buf[8];
  int n = 0;
  uint32_t v = c.codepoint;
  do {
    buf[n++] = kLowerHexDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  while (n > 0) out += buf[--n];
  out += '}';
}

void append_color(std::string& out, Color c) {
  out += '#';
  append_hex_byte(out, c.r, kHexDigits);
  append_hex_byte(out, c.g, kHexDigits);
  append_hex_byte(out, c.b, kHexDigits);
  if (c.a != 255) append_hex_byte(out, c.a, kHexDigits);
}

void append_lazy(std::string& out, const LazySequence& s) {
  out += "<lazy ";
  display::append_int(out, s.start);
  out += "..";
  if (s.end)
    display::append_int(out, *s.end);
  else
    out += "∞";
  out += ", ";
  display::append_int(out, static_cast<int64_t>(s.transforms.size()));
  out += s.transforms.size() == 1 ? " pending transform>" : " pending transforms>";
}

bool is_error_struct(const Value& v) { return v.is(Kind::Struct) && v.as_struct().type_name == Type::kError; }

// Whether the value's text is built from the texts of values inside it
// (error structs and tables without columns have flat texts).
bool has_nested_text(const Value& v) {
  switch (v.kind()) {
    case Kind::Array:
    case Kind::Column:
    case Kind::Matrix: return true;
    case Kind::Struct: return !is_error_struct(v);
    case Kind::Table: return !v.as_table().schema.empty();
    default: return false;
  }
}

// A payload that holds values: an Array, Column, StructValue, Table or
// Matrix, told apart by the kind of the value that holds it.
struct Nested {
  Kind kind;
  const void* payload;

  const Array& array() const { return *static_cast<const Array*>(payload); }
  const Column& column() const { return *static_cast<const Column*>(payload); }
  const StructValue& record() const { return *static_cast<const StructValue*>(payload); }
  const Table& table() const { return *static_cast<const Table*>(payload); }
  const Matrix& matrix() const { return *static_cast<const Matrix*>(payload); }
  bool is_grid() const { return kind == Kind::Table || kind == Kind::Matrix; }
  size_t matrix_width() const { return matrix().rows.empty() ? 0 : matrix().rows.front().size(); }

  static Nested of(const Value& v) {
    switch (v.kind()) {
      case Kind::Array: return {Kind::Array, &v.as_array()};
      case Kind::Column: return {Kind::Column, &v.as_column()};
      case Kind::Struct: return {Kind::Struct, &v.as_struct()};
      case Kind::Table: return {Kind::Table, &v.as_table()};
      default: return {Kind::Matrix, &v.as_matrix()};
    }
  }

  size_t child_count() const {
    switch (kind) {
      case Kind::Array: return array().values.size();
      case Kind::Column: return column().values.size();
      case Kind::Struct: return record().fields.size();
      case Kind::Table: return table().schema.size() * table().row_count();
      default: return matrix().rows.size() * matrix_width();
    }
  }

  // Tables list their cells column by column, matrices row by row.
  const Value& child(size_t i) const {
    switch (kind) {
      case Kind::Array: return array().values[i];
      case Kind::Column: return column().values[i];
      case Kind::Struct: return record().fields[i].second;
      case Kind::Table: {
        const size_t rows = table().row_count();
        return table().columns[i / rows][i % rows];
      }
      default: {
        const size_t width = matrix_width();
        return matrix().rows[i / width][i % width];
      }
    }
  }

  // What comes before child i of a streamed (not grid) payload.
  void open_child(std::string& out, size_t i) const {
    if (i > 0) out += ", ";
    if (kind == Kind::Struct) {
      out += record().fields[i].first;
      out += ": ";
    }
  }

  void open(std::string& out) const {
    switch (kind) {
      case Kind::Array: out += '['; break;
      case Kind::Column:
        out += column().name;
        out += ": [";
        break;
      case Kind::Struct:
        out += record().type_name;
        out += " { ";
        break;
      default: break;
    }
  }

  void close(std::string& out, const display::CellTexts& cells) const {
    switch (kind) {
      case Kind::Array:
      case Kind::Column: out += ']'; break;
      case Kind::Struct: out += " }"; break;
      case Kind::Table: display::layout_table(out, table().schema, table().row_count(), cells); break;
      default:
        display::layout_matrix(out, matrix().rows.size(), matrix_width(), cells, matrix().element_type);
        break;
    }
  }
};

// A payload in the middle of being written: which child comes next and
// where the text goes. Grid kinds (tables, matrices) first gather their cell
// texts one after another in `cells` and lay them out after the last one.
struct Frame {
  Nested node;
  size_t next;
  size_t count;
  // The frame whose `cells` receive this payload's text; kToCaller for the
  // caller's string.
  size_t sink;
  std::string cells;
  std::vector<size_t> ends;  // end offset in `cells` of each finished cell
};
constexpr size_t kToCaller = static_cast<size_t>(-1);

void append_flat(std::string& out, const Value& v);

void write_nested(std::string& out, Nested root) {
  std::vector<Frame> frames;
  auto sink_of = [&](size_t sink) -> std::string& { return sink == kToCaller ? out : frames[sink].cells; };
  auto push = [&](Nested node, size_t sink) {
    node.open(sink_of(sink));
    Frame f{node, 0, node.child_count(), sink, {}, {}};
    if (node.is_grid()) {
      f.ends.reserve(f.count);
      f.cells.reserve(f.count * kTypicalCellBytes);
    }
    frames.push_back(std::move(f));
  };

  push(root, kToCaller);
  for (size_t walked = 0; !frames.empty(); ++walked) {
    poll_element(walked);
    const size_t top = frames.size() - 1;
    Frame& f = frames[top];
    const bool grid = f.node.is_grid();
    if (f.next < f.count) {
      const size_t i = f.next++;
      if (grid && i > 0) f.ends.push_back(f.cells.size());
      const size_t child_sink = grid ? top : f.sink;
      std::string& target = sink_of(child_sink);
      if (!grid) f.node.open_child(target, i);
      const Value& child = f.node.child(i);
      if (has_nested_text(child))
        push(Nested::of(child), child_sink);  // may move the frames: `f` is not used after this
      else
        append_flat(target, child);
      continue;
    }
    if (grid && f.count > 0) f.ends.push_back(f.cells.size());
    f.node.close(sink_of(f.sink), display::CellTexts{f.cells, f.ends});
    frames.pop_back();
  }
}

// Writes scalars, error structs ("error: " and the message) and tables
// without columns directly, and hands every other value to the walk.
void append_flat(std::string& out, const Value& v) {
  using namespace display;
  switch (v.kind()) {
    case Kind::Number:
      if (v.is_int())
        append_with_commas(out, v.as_int());
      else
        append_decimal(out, v.as_decimal());
      return;
    case Kind::Bool: out += v.as_bool() ? "TRUE" : "FALSE"; return;
    case Kind::Text: out += v.as_text(); return;
    case Kind::Date: append_date(out, v.as_date()); return;
    case Kind::DateTime: append_datetime(out, v.as_datetime()); return;
    case Kind::Time: append_time(out, v.as_time()); return;
    case Kind::Duration: append_duration(out, v.as_duration()); return;
    case Kind::Bitstring:
      out += "b\"";
      for (size_t i = 0; const bool bit : v.as_bitstring().bits) {
        poll_element(i++);
        out += bit ? '1' : '0';
      }
      out += '"';
      return;
    case Kind::Fraction: {
      const Fraction f = v.as_fraction();
      append_int(out, f.numerator);
      out += '/';
      append_int(out, f.denominator);
      return;
    }
    case Kind::Blob:
      out += "x\"";
      for (size_t i = 0; const uint8_t b : v.as_blob().bytes) {
        poll_element(i++);
        append_hex_byte(out, b, kLowerHexDigits);
      }
      out += '"';
      return;
    case Kind::Color: append_color(out, v.as_color()); return;
    case Kind::Quantity: append_quantity(out, v.as_quantity()); return;
    case Kind::Complex: append_complex(out, v.as_complex()); return;
    case Kind::Blank: out += "blank"; return;
    case Kind::Char: append_char(out, v.as_char()); return;
    case Kind::ContainerNumber: {
      const ContainerNumber& c = v.as_container();
      out += c.owner_code;
      out += c.equipment_category;
      out += c.serial_number;
      append_int(out, c.check_digit);
      return;
    }
    case Kind::Type: out += v.as_type().to_string(); return;
    case Kind::Struct: {
      if (!is_error_struct(v)) break;
      const StructValue& s = v.as_struct();
      out += "error: ";
      if (!s.fields.empty() && s.fields.front().second.is_text()) out += s.fields.front().second.as_text();
      return;
    }
    case Kind::Enum:
      out += v.as_enum().type_name;
      out += "::";
      out += v.as_enum().variant;
      return;
    case Kind::Function:
      out += "<closure ";
      out += v.as_function().type.to_string();
      out += '>';
      return;
    case Kind::Lazy: append_lazy(out, v.as_lazy()); return;
    case Kind::Table:
      if (!v.as_table().schema.empty()) break;
      out += kEmptyTable;
      return;
    case Kind::Column:
    case Kind::Array:
    case Kind::Matrix: break;
  }
  write_nested(out, Nested::of(v));
}

}  // namespace

void append_result(std::string& out, const Value& value) { append_flat(out, value); }

std::string format_result(const Value& value) {
  std::string out;
  append_result(out, value);
  return out;
}

std::string format_array(const Array& a) {
  std::string out;
  write_nested(out, {Kind::Array, &a});
  return out;
}

std::string format_column(const Column& c) {
  std::string out;
  write_nested(out, {Kind::Column, &c});
  return out;
}

std::string format_table(const Table& t) {
  if (t.schema.empty()) return std::string(kEmptyTable);
  std::string out;
  write_nested(out, {Kind::Table, &t});
  return out;
}

std::string format_matrix(const Matrix& m) {
  std::string out;
  write_nested(out, {Kind::Matrix, &m});
  return out;
}

}  // namespace zelk::values
