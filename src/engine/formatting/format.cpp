// format_result: the display text of any value. Scalars are written
// directly; values that hold values (arrays, columns, structs, tables,
// matrices) are walked with an explicit stack of frames, so a value nested
// thousands deep needs no deep call stack; the walk polls the thread's work
// watch as it goes (work_poll.h).
//
// Everything is written through a TextSink, so a text shown in a room
// stops being made where the room ends: an array that holds one array
// twice at every level, two dozen deep, stands for hundreds of megabytes of
// text and costs only its room. A table or matrix inside a value lays out
// its cells only once all are written (a column is as wide as its widest
// cell); each of those cells keeps only what the grid's room can show of it.
#include "engine/formatting/format.h"

#include <deque>
#include <optional>
#include <vector>

#include "engine/formatting/format_internal.h"
#include "engine/formatting/grid.h"
#include "engine/values/text_sink.h"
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

// Bits or bytes shown a digit or two each, a line of them at a time, until
// the sink is full.
template <class Digits>
void append_digits(TextSink& sink, size_t count, Digits&& digits) {
  constexpr size_t kLine = 256;
  std::string line;
  for (size_t from = 0; from < count && !sink.full(); from += kLine) {
    line.clear();
    for (size_t i = from; i < count && i < from + kLine; ++i) {
      poll_element(i);
      digits(line, i);
    }
    sink.append(line);
  }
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
  void open_child(TextSink& out, size_t i) const {
    if (i > 0) out.append(", ");
    if (kind == Kind::Struct) {
      out.append(record().fields[i].first);
      out.append(": ");
    }
  }

  void open(TextSink& out) const {
    switch (kind) {
      case Kind::Array: out.append('['); break;
      case Kind::Column:
        out.append(column().name);
        out.append(": [");
        break;
      case Kind::Struct:
        out.append(record().type_name);
        out.append(" { ");
        break;
      default: break;
    }
  }

  void close(TextSink& out, const display::CellTexts& cells) const {
    switch (kind) {
      case Kind::Array:
      case Kind::Column: out.append(']'); break;
      case Kind::Struct: out.append(" }"); break;
      case Kind::Table: display::layout_table(out, table().schema, table().row_count(), cells); break;
      default:
        display::layout_matrix(out, matrix().rows.size(), matrix_width(), cells, matrix().element_type);
        break;
    }
  }
};

// A payload in the middle of being written: which child comes next and
// where the text goes. Grid kinds (tables, matrices) first gather their cell
// texts one after another in `cells`, each through `cell` in the room the
// grid's own text has (display::grid_cell_room), and lay them out after
// the last one.
struct Frame {
  // A constructor rather than an aggregate's parentheses, which not every
  // compiler this builds with takes in emplace_back.
  Frame(Nested node_, size_t next_, size_t count_, size_t sink_)
      : node(node_), next(next_), count(count_), sink(sink_) {}
  Nested node;
  size_t next;
  size_t count;
  // The frame whose cell receives this payload's text; kToCaller for the
  // caller's sink.
  size_t sink;
  std::string cells;
  std::vector<size_t> ends;  // end offset in `cells` of each finished cell
  size_t cell_room = 0;
  std::optional<TextSink> cell;
};
constexpr size_t kToCaller = static_cast<size_t>(-1);

void append_flat(TextSink& out, const Value& v);

void write_nested(TextSink& out, Nested root) {
  // A deque keeps each frame where it is while others are pushed: a cell's
  // sink writes into its frame's `cells`.
  std::deque<Frame> frames;
  auto sink_of = [&](size_t sink) -> TextSink& { return sink == kToCaller ? out : *frames[sink].cell; };
  auto push = [&](Nested node, size_t sink) {
    TextSink& target = sink_of(sink);
    node.open(target);
    Frame& f = frames.emplace_back(node, size_t{0}, node.child_count(), sink);
    if (node.is_grid()) {
      f.ends.reserve(f.count);
      f.cells.reserve(f.count * kTypicalCellBytes);
      f.cell_room = display::grid_cell_room(target.left());
    }
  };

  push(root, kToCaller);
  for (size_t walked = 0; !frames.empty(); ++walked) {
    poll_element(walked);
    const size_t top = frames.size() - 1;
    Frame& f = frames[top];
    const bool grid = f.node.is_grid();
    // A full sink takes nothing more: what the payload had left to write,
    // and those around it writing into the same sink, are dropped.
    if (f.next < f.count && (grid || !sink_of(f.sink).full())) {
      const size_t i = f.next++;
      if (grid) {
        if (i > 0) f.ends.push_back(f.cells.size());
        f.cell.emplace(f.cells, f.cell_room);
      }
      const size_t child_sink = grid ? top : f.sink;
      TextSink& target = sink_of(child_sink);
      if (!grid) f.node.open_child(target, i);
      if (target.full()) continue;
      const Value& child = f.node.child(i);
      if (has_nested_text(child))
        push(Nested::of(child), child_sink);
      else
        append_flat(target, child);
      continue;
    }
    if (grid && f.count > 0) f.ends.push_back(f.cells.size());
    f.cell.reset();
    f.node.close(sink_of(f.sink), display::CellTexts{f.cells, f.ends});
    frames.pop_back();
  }
}

// Writes scalars, error structs ("error: " and the message) and tables
// without columns directly, and hands every other value to the walk.
void append_flat(TextSink& out, const Value& v) {
  using namespace display;
  switch (v.kind()) {
    case Kind::Number:
      out.write([&](std::string& text) {
        if (v.is_int())
          append_with_commas(text, v.as_int());
        else
          append_decimal(text, v.as_decimal());
      });
      return;
    case Kind::Bool: out.append(v.as_bool() ? "TRUE" : "FALSE"); return;
    case Kind::Text: out.append(v.as_text()); return;
    case Kind::Date: out.write([&](std::string& text) { append_date(text, v.as_date()); }); return;
    case Kind::DateTime: out.write([&](std::string& text) { append_datetime(text, v.as_datetime()); }); return;
    case Kind::Time: out.write([&](std::string& text) { append_time(text, v.as_time()); }); return;
    case Kind::Duration: out.write([&](std::string& text) { append_duration(text, v.as_duration()); }); return;
    case Kind::Bitstring: {
      const auto& bits = v.as_bitstring().bits;
      out.append("b\"");
      append_digits(out, bits.size(), [&](std::string& text, size_t i) { text += bits[i] ? '1' : '0'; });
      out.append('"');
      return;
    }
    case Kind::Fraction:
      out.write([&](std::string& text) {
        const Fraction f = v.as_fraction();
        append_int(text, f.numerator);
        text += '/';
        append_int(text, f.denominator);
      });
      return;
    case Kind::Blob: {
      const auto& bytes = v.as_blob().bytes;
      out.append("x\"");
      append_digits(out, bytes.size(),
                    [&](std::string& text, size_t i) { append_hex_byte(text, bytes[i], kLowerHexDigits); });
      out.append('"');
      return;
    }
    case Kind::Color: out.write([&](std::string& text) { append_color(text, v.as_color()); }); return;
    case Kind::Quantity: out.write([&](std::string& text) { append_quantity(text, v.as_quantity()); }); return;
    case Kind::Complex: out.write([&](std::string& text) { append_complex(text, v.as_complex()); }); return;
    case Kind::Blank: out.append("blank"); return;
    case Kind::Char: out.write([&](std::string& text) { append_char(text, v.as_char()); }); return;
    case Kind::ContainerNumber: {
      const ContainerNumber& c = v.as_container();
      out.append(c.owner_code);
      out.append(c.equipment_category);
      out.append(c.serial_number);
      out.write([&](std::string& text) { append_int(text, c.check_digit); });
      return;
    }
    case Kind::Type: v.as_type().write_display(out); return;
    case Kind::Struct: {
      if (!is_error_struct(v)) break;
      const StructValue& s = v.as_struct();
      out.append("error: ");
      if (!s.fields.empty() && s.fields.front().second.is_text()) out.append(s.fields.front().second.as_text());
      return;
    }
    case Kind::Enum:
      out.append(v.as_enum().type_name);
      out.append("::");
      out.append(v.as_enum().variant);
      return;
    case Kind::Function:
      out.append("<closure ");
      v.as_function().type.write_display(out);
      out.append('>');
      return;
    case Kind::Lazy: out.write([&](std::string& text) { append_lazy(text, v.as_lazy()); }); return;
    case Kind::Table:
      if (!v.as_table().schema.empty()) break;
      out.append(kEmptyTable);
      return;
    case Kind::Column:
    case Kind::Array:
    case Kind::Matrix: break;
  }
  write_nested(out, Nested::of(v));
}

// The whole text of a payload.
std::string whole_text(Nested node) {
  std::string out;
  {
    TextSink sink(out, SIZE_MAX);
    write_nested(sink, node);
  }
  return out;
}

}  // namespace

void append_result(std::string& out, const Value& value) {
  TextSink sink(out, SIZE_MAX);
  append_flat(sink, value);
}

bool append_result(std::string& out, const Value& value, size_t room) {
  TextSink sink(out, room);
  append_flat(sink, value);
  return sink.full();
}

void write_result(TextSink& sink, const Value& value) { append_flat(sink, value); }

std::string format_result(const Value& value) {
  std::string out;
  append_result(out, value);
  return out;
}

std::string format_array(const Array& a) { return whole_text({Kind::Array, &a}); }

std::string format_column(const Column& c) { return whole_text({Kind::Column, &c}); }

std::string format_table(const Table& t) {
  if (t.schema.empty()) return std::string(kEmptyTable);
  return whole_text({Kind::Table, &t});
}

std::string format_matrix(const Matrix& m) { return whole_text({Kind::Matrix, &m}); }

}  // namespace zelk::values
