// The debug text of values: the kind name around the payload's record,
// tuple, list and optional forms. Table functions key grouping, joins and
// set operations on it, so every byte of it is fixed. Writing one polls the
// thread's work watch as it goes (work_poll.h): a value may hold millions.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/values/debug_writer.h"
#include "engine/values/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

// The longest result, the smallest int64_t, takes 20 characters, so the buffer cannot overflow and
// the error code of to_chars needs no check.
void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_uint(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Decimal digits of an unsigned 128-bit number.
void append_u128(std::string& out, u128 v) {
  // The largest 128-bit value has 39 digits. They are produced from the lowest up, so the buffer
  // is filled from its end backwards.
  char buf[40];
  char* p = buf + sizeof buf;
  // The body runs before the test so that zero still yields one digit, "0".
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  out.append(p, buf + sizeof buf);
}

void append_i128(std::string& out, i128 v) {
  if (v < 0) {
    out += '-';
    // The magnitude is taken in unsigned arithmetic because the smallest i128 has no positive
    // counterpart: its negation as a signed number would overflow, while here it gives 2^127.
    append_u128(out, u128(0) - static_cast<u128>(v));
  } else {
    append_u128(out, static_cast<u128>(v));
  }
}

// The plain decimal text: sign, integer digits (at least one), and exactly
// `scale` digits after the point; trailing zeros are kept.
void append_plain_decimal(std::string& out, const Decimal& d) {
  // Both branches below leave the mantissa's digits right-aligned in [p, end), so the placing of
  // the point does not depend on which one ran.
  char digits[40];
  char* end = digits + sizeof digits;
  char* p = end;
  u128 m = d.mantissa();
  if (m <= UINT64_MAX) {
    // Most mantissas fit in 64 bits, where division is cheap.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(m));
    // Moves the digits, which to_chars writes from the front, to the end of the buffer where the
    // code below expects them.
    p = end - (r.ptr - buf);
    std::copy(buf, r.ptr, p);
  } else {
    do {
      *--p = static_cast<char>('0' + static_cast<int>(m % 10));
      m /= 10;
    } while (m != 0);
  }
  const size_t scale = d.scale();
  size_t count = static_cast<size_t>(end - p);
  // The sign is written apart from the digits because a number such as -0.05 has a zero integer
  // part that could not carry it.
  if (d.is_negative()) out += '-';
  // There is no digit left for the integer part, so a zero stands in and the gap after the point
  // is padded. Mantissa 5 with scale 3 has one digit: "0.", two zeros, then "5" give 0.005. With
  // count equal to scale, 123 at scale 3 gives 0.123.
  if (count <= scale) {
    out += '0';
    out += '.';
    out.append(scale - count, '0');
    out.append(p, end);
    return;
  }
  // At least one digit precedes the point here: mantissa 12345 with scale 2 splits into "123" and
  // "45". A scale of 0 writes no point at all, and a zero mantissa then gives plain "0".
  out.append(p, count - scale);
  if (scale > 0) {
    out += '.';
    out.append(end - scale, end);
  }
}

void append_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// Lower-case digits without leading zeros; 32 bits need at most 8 of them.
void append_hex(std::string& out, uint32_t v) {
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  out.append(buf, r.ptr);
}

// The text with the debug text's escapes: control characters, characters
// that would not show and stray bytes; the quote and the backslash too
// when the text goes between quotes.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  // i is the next byte to read and polled is where the last poll happened; i never falls behind
  // polled, so their unsigned difference cannot wrap.
  size_t i = 0;
  size_t polled = 0;
  while (i < text.size()) {
    if (i - polled >= kPollBytes) {
      poll_work();
      polled = i;
    }
    // Runs of printable ASCII other than the quote and the backslash are
    // copied as they are, a poll's worth at a time.
    size_t run = i;
    // The cap keeps a long plain text from being scanned in one go without a poll.
    const size_t run_end = std::min(text.size(), i + kPollBytes);
    while (run < run_end) {
      const auto b = static_cast<unsigned char>(text[run]);
      // Stopping at 0x7F and above catches DEL as well as every byte of a multi-byte character,
      // which must go through the decoder.
      if (b < 0x20 || b >= 0x7F || (quoted && (b == '"' || b == '\\'))) break;
      ++run;
    }
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      if (i == text.size()) break;
      // The run ended at its cap and not at a special byte, so control returns to the top, where
      // the poll is now due.
      if (i == run_end) continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;  // only reached between quotes
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u{";
            append_hex(out, c);
            out += '}';
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Only bytes of 0x80 and above get here. Valid or not, d.length tells how many bytes this
    // round consumes, and the loop advances by it.
    const unicode::Decoded d = unicode::decode(text, i);
    if (!d.valid) {
      // Not UTF-8: each stray byte gets its own escape so that distinct
      // byte strings keep distinct texts.
      for (size_t k = 0; k < d.length; ++k) {
        out += "\\x{";
        append_hex(out, static_cast<unsigned char>(text[i + k]));
        out += '}';
      }
    } else if (unicode::needs_debug_escape(d.code_point)) {
      out += "\\u{";
      append_hex(out, d.code_point);
      out += '}';
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
}

// The start of a text a message shows: whole up to kQuotedTextBytes, else
// its first whole characters within them (and `cut` is set).
std::string_view message_part(std::string_view text, bool& cut) {
  cut = text.size() > kQuotedTextBytes;
  if (!cut) return text;
  // text[end] is readable because the text is longer than end. If it is a continuation byte
  // (10xxxxxx), the limit falls inside a character, and end moves back to that character's first
  // byte, which drops the whole character. A text made only of continuation bytes up to there
  // leaves an empty part.
  size_t end = kQuotedTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return text.substr(0, end);
}

constexpr std::string_view kCutMark = "…";

}  // namespace

void append_debug_text(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text, true);
  out += '"';
}

namespace detail {

namespace {

using Fields = std::vector<std::pair<std::string, Value>>;
using Piece = DebugPiece;

// Callers pass string literals, whose characters outlast any delay before the piece is written.
Piece literal(std::string_view s) { return Piece{Piece::Of::Literal, s}; }
Piece count(size_t n) { return Piece{Piece::Of::Count, {}, n}; }
Piece type_piece(const Type& t) { return Piece{Piece::Of::Type, {}, 0, &t}; }
// The pointer loses its type here, and step() casts it back according to `of`. The tag must
// therefore match what the pointer refers to, or the cast reads the wrong type.
Piece list_piece(Piece::Of of, const void* list) { return Piece{of, {}, 0, list}; }
Piece value_piece(const Value& v) { return list_piece(Piece::Of::Value, &v); }

}  // namespace

// The stack holds a pointer to the value, so the value must outlive the writer and stay unchanged
// until the writing is finished.
DebugWriter::DebugWriter(const Value& value) { stack_.push(value_piece(value)); }

// Writes the head of a value at once and leaves the rest on the stack. The stack gives back the
// last piece first, so the pieces are pushed in reverse of their order in the text.
void DebugWriter::open(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Kind::Column: {
      const Column& c = v.as_column();
      out += "Column(Column { name: ";
      append_debug_text(out, c.name);
      out += ", values: [";
      // Popped last. For a column the text continues with the values, then "], element_type: ",
      // then the type, then this closing literal.
      stack_.push(literal(" })"));
      stack_.push(type_piece(c.element_type));
      stack_.push(literal("], element_type: "));
      stack_.push(list_piece(Piece::Of::Values, &c.values));
      return;
    }
    // The schema is written in full right away, while the columns wait on the stack. Of the rules
    // only their number enters the text.
    case Kind::Table: {
      const Table& t = v.as_table();
      out += "Table(Table { schema: [";
      for (size_t i = 0; i < t.schema.size(); ++i) {
        if (i) out += ", ";
        out += '(';
        append_debug_text(out, t.schema[i].first);
        out += ", ";
        t.schema[i].second.append_debug(out);
        out += ')';
      }
      out += "], columns: [";
      stack_.push(literal(") })"));
      stack_.push(count(t.rules.size()));
      stack_.push(literal("], rules: Rules("));
      stack_.push(list_piece(Piece::Of::Columns, &t.columns));
      return;
    }
    case Kind::Array: {
      const Array& a = v.as_array();
      out += "Array(Array { values: [";
      stack_.push(literal(" })"));
      stack_.push(type_piece(a.element_type));
      stack_.push(literal("], element_type: "));
      stack_.push(list_piece(Piece::Of::Values, &a.values));
      return;
    }
    // The element type comes before the rows here, unlike in columns and arrays, so it is written
    // at once and needs no piece.
    case Kind::Matrix: {
      const Matrix& m = v.as_matrix();
      out += "Matrix(Matrix { element_type: ";
      m.element_type.append_debug(out);
      out += ", rows: [";
      stack_.push(literal("] })"));
      stack_.push(list_piece(Piece::Of::Lists, &m.rows));
      return;
    }
    case Kind::Struct: {
      const StructValue& s = v.as_struct();
      out += "Struct(StructValue { type_name: ";
      append_debug_text(out, s.type_name);
      out += ", fields: [";
      stack_.push(literal("] })"));
      stack_.push(list_piece(Piece::Of::Fields, &s.fields));
      return;
    }
    // Reached when a writer is built directly on a flat value. A kind that is_nested() reports
    // must have its own case above: otherwise append_debug would build a new writer that ends up
    // here again, without end.
    default: v.append_debug(out); return;  // flat
  }
}

namespace {

// Writes the next of a list of value lists as a bracketed list (its values
// pushed for writing), or pops the piece when none is left.
template <class Lists, class Stack>
void open_next_list(const Lists& lists, Piece& p, std::string& out, Stack& stack) {
  // The piece stays on the stack between lists and p.i remembers the next one, so an empty `lists`
  // is popped on the first visit with nothing written.
  if (p.i == lists.size()) {
    stack.pop();
    return;
  }
  if (p.i) out += ", ";
  // p refers into the stack, so the index is read and advanced before anything is pushed on top of
  // it.
  const std::vector<Value>& list = lists[p.i++];
  out += '[';
  // Pushed before the values so that it is written after them. Rows of [1, 2] and [3] come out as
  // "[", the two values, "]", then ", [", the third value and "]".
  stack.push(literal("]"));
  stack.push(list_piece(Piece::Of::Values, &list));
}

}  // namespace

void DebugWriter::step(std::string& out) {
  // Counts every step, including those that only pop a finished piece, so the walk is polled even
  // through long runs of empty lists.
  poll_element(walked_++);
  Piece& p = stack_.top();
  // An item of a list: a flat one is written at once, a nested one is left
  // to the next step, where a reader may take it some other way.
  const auto item = [&](const Value& v) {
    if (v.is_nested())
      stack_.push(value_piece(v));
    else
      v.append_debug(out);
  };
  switch (p.of) {
    case Piece::Of::Literal:
      out += p.literal;
      stack_.pop();
      break;
    case Piece::Of::Count:
      append_uint(out, p.count);
      stack_.pop();
      break;
    case Piece::Of::Type: {
      // The pointer is copied out before the pop, since p no longer refers to a live piece
      // afterwards.
      const Type& t = *static_cast<const Type*>(p.list);
      stack_.pop();
      t.append_debug(out);
      break;
    }
    case Piece::Of::Value: {
      const Value& v = *static_cast<const Value*>(p.list);
      // The value's piece is removed before open() pushes its parts, which then take its place on
      // the stack.
      stack_.pop();
      open(v, out);
      break;
    }
    // One element is handled per step. The list's piece stays below whatever a nested element
    // pushes, and resumes at p.i once that element is done.
    case Piece::Of::Values: {
      const auto& values = *static_cast<const std::vector<Value>*>(p.list);
      if (p.i == values.size()) {
        stack_.pop();
        break;
      }
      if (p.i) out += ", ";
      // The index advances before item() runs, because item() may push onto the stack that p
      // refers into.
      item(values[p.i++]);
      break;
    }
    case Piece::Of::Fields: {
      const auto& fields = *static_cast<const Fields*>(p.list);
      if (p.i == fields.size()) {
        stack_.pop();
        break;
      }
      if (p.i) out += ", ";
      const auto& [name, v] = fields[p.i++];
      out += '(';
      append_debug_text(out, name);
      out += ", ";
      // The closing parenthesis goes on the stack before the value is handled. A nested value is
      // pushed above it and so written first; a flat one is appended immediately and the
      // parenthesis follows in the next step.
      stack_.push(literal(")"));
      item(v);
      break;
    }
    case Piece::Of::Lists:
      open_next_list(*static_cast<const std::vector<std::vector<Value>>*>(p.list), p, out, stack_);
      break;
    case Piece::Of::Columns:
      open_next_list(*static_cast<const std::vector<ColumnStore>*>(p.list), p, out, stack_);
      break;
    // A mark adds nothing to the text.
    case Piece::Of::Mark: stack_.pop(); break;
  }
}

}  // namespace detail

std::string Value::debug_text() const {
  std::string out;
  append_debug(out);
  return out;
}

// Nested values go through the writer's own stack instead of recursion, so the depth of nesting
// does not use up the call stack.
void Value::append_debug(std::string& out) const {
  if (!is_nested()) {
    append_flat_debug(out);
    return;
  }
  detail::DebugWriter writer(*this);
  while (!writer.done()) writer.step(out);
}

void Value::append_flat_debug(std::string& out) const {
  out += kind_name(kind());
  out += '(';
  switch (kind()) {
    // The inner name keeps integers and decimals apart: the integer 1 gives Int(1), a decimal with
    // mantissa 10 and scale 1 gives Decimal(1.0).
    case Kind::Number:
      if (is_int()) {
        out += "Int(";
        append_int(out, u_.i);
      } else {
        out += "Decimal(";
        append_plain_decimal(out, u_.dec);
      }
      out += ')';
      break;
    case Kind::Bool: append_bool(out, u_.b); break;
    case Kind::Text: append_debug_text(out, as_text()); break;
    case Kind::Date: u_.date.append_to(out); break;
    case Kind::DateTime: u_.datetime.append_to(out); break;
    case Kind::Time: u_.time.append_to(out); break;
    case Kind::Duration: {
      const Duration d = as_duration();
      out += "Duration { months: ";
      append_int(out, d.months);
      out += ", nanos: ";
      // The nanoseconds need the 128-bit writer, while the months fit the 64-bit one.
      append_i128(out, d.nanos);
      out += ", unit: ";
      if (d.unit) {
        out += "Some(";
        out += duration_unit_name(*d.unit);
        out += ')';
      } else {
        out += "None";
      }
      out += " }";
      break;
    }
    case Kind::Bitstring: {
      out += "Bitstring { bits: [";
      const auto& bits = as_bitstring().bits;
      for (size_t i = 0; i < bits.size(); ++i) {
        if (i) out += ", ";
        append_bool(out, bits[i]);
      }
      out += "] }";
      break;
    }
    case Kind::Fraction:
      out += "Fraction { numerator: ";
      append_int(out, u_.frac.numerator);
      out += ", denominator: ";
      append_int(out, u_.frac.denominator);
      out += " }";
      break;
    case Kind::Blob: {
      out += "Blob { bytes: [";
      const auto& bytes = as_blob().bytes;
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        // Each byte is written as a decimal number, not as a character: the bytes 0 and 255 give
        // [0, 255].
        append_uint(out, bytes[i]);
      }
      out += "] }";
      break;
    }
    case Kind::Color:
      out += "Color { r: ";
      append_uint(out, u_.color.r);
      out += ", g: ";
      append_uint(out, u_.color.g);
      out += ", b: ";
      append_uint(out, u_.color.b);
      out += ", a: ";
      append_uint(out, u_.color.a);
      out += " }";
      break;
    case Kind::Quantity:
      out += "Quantity { value: ";
      append_plain_decimal(out, u_.qty.value);
      out += ", unit: ";
      u_.qty.unit.append_debug_text(out);
      out += " }";
      break;
    case Kind::Complex:
      out += "Complex { real: ";
      append_plain_decimal(out, as_complex().real);
      out += ", imag: ";
      append_plain_decimal(out, as_complex().imag);
      out += " }";
      break;
    case Kind::Blank: out += "Blank"; break;
    case Kind::Char:
      out += "Char { codepoint: ";
      append_uint(out, u_.ch.codepoint);
      out += " }";
      break;
    case Kind::ContainerNumber: {
      const ContainerNumber& c = as_container();
      out += "ContainerNumber { owner_code: ";
      append_debug_text(out, c.owner_code);
      out += ", equipment_category: ";
      append_debug_text(out, c.equipment_category);
      out += ", serial_number: ";
      append_debug_text(out, c.serial_number);
      out += ", check_digit: ";
      append_uint(out, c.check_digit);
      out += " }";
      break;
    }
    case Kind::Type: as_type().append_debug(out); break;
    case Kind::Enum: {
      const EnumValue& e = as_enum();
      out += "EnumValue { type_name: ";
      append_debug_text(out, e.type_name);
      out += ", variant: ";
      append_debug_text(out, e.variant);
      out += ", ordinal: ";
      append_uint(out, e.ordinal);
      out += ", error_set: ";
      append_bool(out, e.error_set);
      out += " }";
      break;
    }
    // Only the function's type is written, so functions of the same type share one text.
    case Kind::Function:
      out += "FunctionValue(";
      out += as_function().type.to_string();
      out += ')';
      break;
    // The sequence is described and not evaluated, so one without an end is fine. Start 1, step 2,
    // no end and no transforms give LazySequence(start=1, step=2, end=None, transforms=0).
    // Transforms appear only as a count.
    case Kind::Lazy: {
      const LazySequence& l = as_lazy();
      out += "LazySequence(start=";
      append_int(out, l.start);
      out += ", step=";
      append_int(out, l.step);
      out += ", end=";
      if (l.end) {
        out += "Some(";
        append_int(out, *l.end);
        out += ')';
      } else {
        out += "None";
      }
      out += ", transforms=";
      append_uint(out, l.transforms.size());
      out += ')';
      break;
    }
    case Kind::Column:
    case Kind::Table:
    case Kind::Array:
    case Kind::Matrix:
    case Kind::Struct: break;  // nested kinds are written by append_debug
  }
  // Closes the parenthesis opened after the kind name; the cases above close only what they opened
  // themselves.
  out += ')';
}

std::string debug_quoted(std::string_view text) {
  bool cut = false;
  // The cut is made before escaping, so it never splits an escape. The limit therefore counts
  // bytes of the source text, and the result may be longer.
  const std::string_view part = message_part(text, cut);
  std::string out = "\"";
  append_escaped(out, part, true);
  // The mark is added after escaping, so it appears as it is, inside the closing quote.
  if (cut) out += kCutMark;
  out += '"';
  return out;
}

std::string message_text(std::string_view text) {
  bool cut = false;
  const std::string_view part = message_part(text, cut);
  std::string out;
  // Without surrounding quotes there is nothing to delimit, so quotes and backslashes in the text
  // stay as they are.
  append_escaped(out, part, false);
  if (cut) out += kCutMark;
  return out;
}

}  // namespace zelk::values
