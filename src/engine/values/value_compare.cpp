// Structural equality and the raw order of values.
//
// Values that hold further values (columns, tables, arrays, matrices,
// structs) are walked with an explicit stack of list frames, so comparing a
// value nested thousands deep needs no deep call stack; every other kind is
// compared directly. A walk polls its thread's work watch as it goes
// (work_poll.h): two values may hold millions.
#include <algorithm>

#include "engine/values/small_stack.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

using std::partial_ordering;

// Widens the byte order to a partial one, so callers can return it beside results that may be
// unordered. "Z" (0x5A) comes before "a" (0x61), and "ab" before "abc".
partial_ordering bytewise(std::string_view a, std::string_view b) { return text_order(a, b); }

// Equal amounts only when both have no months or both have no nanoseconds;
// months and nanoseconds are never converted into each other.
partial_ordering compare_durations(const Duration& a, const Duration& b) {
  // Must come first: a mixed duration such as 1 month and 5 ns passes neither test below, and
  // would otherwise be unordered even against itself.
  if (a.months == b.months && a.nanos == b.nanos) return partial_ordering::equivalent;
  if (a.months == 0 && b.months == 0) return a.nanos <=> b.nanos;
  // A zero duration passes both tests, so it orders against pure months and pure nanoseconds
  // alike. 1 month against 30 days of nanoseconds passes neither and ends unordered, as does 2
  // months and 5 ns against 1 month and 5 ns.
  if (a.nanos == 0 && b.nanos == 0) return a.months <=> b.months;
  return partial_ordering::unordered;
}

// The amount decides before the unit and nothing is converted, so 2 of one unit comes before 3 of
// another, whatever the units are. The unit only breaks ties between equal amounts.
partial_ordering compare_quantities(const Quantity& a, const Quantity& b) {
  if (auto c = a.value <=> b.value; c != 0) return c;
  if (auto c = a.unit.kind <=> b.unit.kind; c != 0) return c;
  if (a.unit.kind == Unit::Kind::Money) return a.unit.code <=> b.unit.code;
  return partial_ordering::equivalent;
}

// For kinds that can be told apart but not ranked: callers pass the same test that eq_flat makes,
// so equivalence here agrees with equality.
partial_ordering identical_or_unordered(bool identical) {
  return identical ? partial_ordering::equivalent : partial_ordering::unordered;
}

// Schemas in list order: each entry by name, then type; a prefix first.
partial_ordering compare_schemas(const std::vector<SchemaEntry>& a, const std::vector<SchemaEntry>& b) {
  // Only common positions are compared, so an entry that differs there outranks the lengths: a
  // schema starting with "a" precedes one starting with "b" even when it has more columns.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = bytewise(a[i].first, b[i].first); c != 0) return c;
    if (auto c = a[i].second <=> b[i].second; c != 0) return c;
  }
  return a.size() <=> b.size();
}

bool schemas_equal(const std::vector<SchemaEntry>& a, const std::vector<SchemaEntry>& b) {
  // Has to precede the loop, which indexes b by a's positions.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || a[i].second != b[i].second) return false;
  return true;
}

using Fields = std::vector<std::pair<std::string, Value>>;
using Rows = std::vector<std::vector<Value>>;

// One list of a nested value being walked: plain values, struct fields
// (name, value), a list of value lists (matrix rows) or of column stores
// (table columns).
struct Frame {
  // Tells which vector type the two untyped pointers below really point to. Both sides share it,
  // and a wrong tag would make at() cast to the wrong type.
  enum class Of : uint8_t { Values, Fields, Lists, Columns } of = Of::Values;
  // Borrowed, as is b: a frame owns nothing, so the values being compared must stay alive and
  // unchanged until the walk ends.
  const void* a = nullptr;
  const void* b = nullptr;
  // Equality pushes only lists of equal length; ordering may push different lengths and settles
  // them when the common part is used up.
  size_t na = 0;
  size_t nb = 0;
  // The next position to compare. It lives in the frame so that the walk can descend into an item
  // and later resume here.
  size_t i = 0;
  // Compared once the lists are equal (arrays and columns).
  const Type* type_a = nullptr;
  // Set together with type_a or left null with it; the walk tests only type_a before it reads
  // both.
  const Type* type_b = nullptr;
};

constexpr size_t kInlineFrames = 8;
using FrameStack = detail::SmallStack<Frame, kInlineFrames>;

// Keeps the addresses of its arguments, so it must be given lists that outlive the frame, not
// temporaries. The types stay null where they were already compared or where the list has none, as
// with a matrix row.
Frame values_frame(const std::vector<Value>& a, const std::vector<Value>& b, const Type* ta = nullptr,
                   const Type* tb = nullptr) {
  return Frame{Frame::Of::Values, &a, &b, a.size(), b.size(), 0, ta, tb};
}

// Checks neither bounds nor type: T must be the exact element type of the vector behind the
// pointer.
template <class T>
const T& at(const void* list, size_t i) {
  return (*static_cast<const std::vector<T>*>(list))[i];
}

// Item i of a frame of lists: a matrix row or a table column's cells.
const std::vector<Value>& list_at(const Frame& f, const void* list, size_t i) {
  // The walks put the address of the returned list into a new frame, so the cells must stay in
  // place until that frame is popped.
  if (f.of == Frame::Of::Columns) return at<ColumnStore>(list, i).cells();
  return at<std::vector<Value>>(list, i);
}

// Opens a nested pair for equality: compares what is not a value (names,
// types, lengths) and pushes the lists still to compare. False when they
// already differ.
bool open_eq(const Value& x, const Value& y, FrameStack& stack) {
  // Comes before the accessors, which throw on a value of another kind. It also lets eq pass a
  // nested item here without looking at its partner's kind.
  if (x.kind() != y.kind()) return false;
  switch (x.kind()) {
    case Kind::Array: {
      const Array& a = x.as_array();
      const Array& b = y.as_array();
      // Element types count even without elements: an empty array of int differs from an empty
      // array of text.
      if (a.values.size() != b.values.size() || a.element_type != b.element_type) return false;
      stack.push(values_frame(a.values, b.values));
      return true;
    }
    case Kind::Column: {
      const Column& a = x.as_column();
      const Column& b = y.as_column();
      if (a.name != b.name || a.values.size() != b.values.size() || a.element_type != b.element_type) return false;
      stack.push(values_frame(a.values, b.values));
      return true;
    }
    case Kind::Table: {
      // The rules are presentation, not data: they are not compared.
      const Table& a = x.as_table();
      const Table& b = y.as_table();
      // Only the number of columns is settled here; the length of each column is checked when the
      // walk reaches it.
      if (!schemas_equal(a.schema, b.schema) || a.columns.size() != b.columns.size()) return false;
      stack.push(Frame{Frame::Of::Columns, &a.columns, &b.columns, a.columns.size(), b.columns.size()});
      return true;
    }
    case Kind::Matrix: {
      const Matrix& a = x.as_matrix();
      const Matrix& b = y.as_matrix();
      if (a.element_type != b.element_type || a.rows.size() != b.rows.size()) return false;
      stack.push(Frame{Frame::Of::Lists, &a.rows, &b.rows, a.rows.size(), b.rows.size()});
      return true;
    }
    case Kind::Struct: {
      const StructValue& a = x.as_struct();
      const StructValue& b = y.as_struct();
      // Field names are left to the walk, which compares them position by position, so the same
      // fields in another order make a different struct.
      if (a.type_name != b.type_name || a.fields.size() != b.fields.size()) return false;
      stack.push(Frame{Frame::Of::Fields, &a.fields, &b.fields, a.fields.size(), b.fields.size()});
      return true;
    }
    default: return false;
  }
}

// Opens a nested pair for ordering: decides on what comes before the values
// (names, element types, schemas), or pushes the lists and gives nothing.
std::optional<partial_ordering> open_cmp(const Value& x, const Value& y, FrameStack& stack) {
  // Both values must already be of one kind, since y's accessor is chosen by x's kind and would
  // throw otherwise.
  switch (x.kind()) {
    case Kind::Array: {
      const Array& a = x.as_array();
      const Array& b = y.as_array();
      // The element types travel with the frame because they rank last: they decide only between
      // arrays with equivalent values and equal lengths, such as two empty ones.
      stack.push(values_frame(a.values, b.values, &a.element_type, &b.element_type));
      return std::nullopt;
    }
    case Kind::Column: {
      const Column& a = x.as_column();
      const Column& b = y.as_column();
      if (auto c = bytewise(a.name, b.name); c != 0) return c;
      stack.push(values_frame(a.values, b.values, &a.element_type, &b.element_type));
      return std::nullopt;
    }
    case Kind::Table: {
      const Table& a = x.as_table();
      const Table& b = y.as_table();
      if (auto c = compare_schemas(a.schema, b.schema); c != 0) return c;
      stack.push(Frame{Frame::Of::Columns, &a.columns, &b.columns, a.columns.size(), b.columns.size()});
      return std::nullopt;
    }
    case Kind::Matrix: {
      const Matrix& a = x.as_matrix();
      const Matrix& b = y.as_matrix();
      // Unlike an array's, a matrix's element type ranks ahead of its contents, so its frame
      // carries no types.
      if (auto c = a.element_type <=> b.element_type; c != 0) return c;
      stack.push(Frame{Frame::Of::Lists, &a.rows, &b.rows, a.rows.size(), b.rows.size()});
      return std::nullopt;
    }
    case Kind::Struct: {
      const StructValue& a = x.as_struct();
      const StructValue& b = y.as_struct();
      if (auto c = bytewise(a.type_name, b.type_name); c != 0) return c;
      stack.push(Frame{Frame::Of::Fields, &a.fields, &b.fields, a.fields.size(), b.fields.size()});
      return std::nullopt;
    }
    default: return partial_ordering::unordered;
  }
}

}  // namespace

// Two empty lists are equal. A list holding a lazy sequence is not equal even to itself, because
// eq never is for that kind.
bool lists_equal(std::span<const Value> a, std::span<const Value> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    poll_element(i);
    if (!a[i].eq(b[i])) return false;
  }
  return true;
}

partial_ordering compare_lists(std::span<const Value> a, std::span<const Value> b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    poll_element(i);
    partial_ordering c = a[i].partial_cmp(b[i]);
    // Unordered ends the comparison too: two differing colours at position 0 leave the lists
    // unordered, whatever follows. [1, 5] against [1, 3, 0] is greater at position 1, before the
    // lengths matter.
    if (c != partial_ordering::equivalent) return c;
  }
  return a.size() <=> b.size();
}

// Walks depth first: the newest frame is finished before the one beneath it resumes, and the first
// difference ends everything. Two values sharing one box are still walked, and must be, since a
// lazy sequence inside makes a value unequal to itself.
bool Value::eq(const Value& o) const {
  if (!is_nested()) return eq_flat(o);
  FrameStack stack;
  if (!open_eq(*this, o, stack)) return false;
  for (size_t walked = 0; !stack.empty(); ++walked) {
    poll_element(walked);
    Frame& f = stack.top();
    // One length is enough, because both were found equal before the frame was pushed. An empty
    // list is popped at once.
    if (f.i == f.na) {
      stack.pop();
      continue;
    }
    // Advanced before anything is pushed, so the walk continues with the next item once a nested
    // list is done.
    const size_t i = f.i++;
    const Value* x = nullptr;
    const Value* y = nullptr;
    switch (f.of) {
      case Frame::Of::Values:
        x = &at<Value>(f.a, i);
        y = &at<Value>(f.b, i);
        break;
      case Frame::Of::Fields: {
        const auto& fa = at<Fields::value_type>(f.a, i);
        const auto& fb = at<Fields::value_type>(f.b, i);
        if (fa.first != fb.first) return false;
        x = &fa.second;
        y = &fb.second;
        break;
      }
      case Frame::Of::Lists:
      case Frame::Of::Columns: {
        const auto& la = list_at(f, f.a, i);
        const auto& lb = list_at(f, f.b, i);
        // Row and column lengths are first compared here; without this check the new frame could
        // read past the end of the shorter list.
        if (la.size() != lb.size()) return false;
        stack.push(values_frame(la, lb));
        // Skips the value comparison below, as x and y are still null for a list of lists.
        continue;
      }
    }
    if (x->is_nested()) {
      if (!open_eq(*x, *y, stack)) return false;
    } else if (!x->eq_flat(*y)) {
      return false;
    }
  }
  return true;
}

partial_ordering Value::partial_cmp(const Value& o) const {
  // Differing kinds go to cmp_flat even when this value is nested, because it orders them by kind
  // alone. That also keeps the two methods from calling each other endlessly.
  if (!is_nested() || kind() != o.kind()) return cmp_flat(o);
  FrameStack stack;
  if (auto c = open_cmp(*this, o, stack)) return *c;
  for (size_t walked = 0; !stack.empty(); ++walked) {
    poll_element(walked);
    Frame& f = stack.top();
    if (f.i == std::min(f.na, f.nb)) {
      // Every common position is equal: the shorter list comes first, and
      // lists of one length are ordered by their element types.
      if (auto c = f.na <=> f.nb; c != 0) return c;
      if (f.type_a)
        if (auto c = *f.type_a <=> *f.type_b; c != 0) return c;
      stack.pop();
      continue;
    }
    const size_t i = f.i++;
    const Value* x = nullptr;
    const Value* y = nullptr;
    switch (f.of) {
      case Frame::Of::Values:
        x = &at<Value>(f.a, i);
        y = &at<Value>(f.b, i);
        break;
      case Frame::Of::Fields: {
        const auto& fa = at<Fields::value_type>(f.a, i);
        const auto& fb = at<Fields::value_type>(f.b, i);
        // The name at a position ranks before its value, so values are compared only under equal
        // names.
        if (auto c = bytewise(fa.first, fb.first); c != 0) return c;
        x = &fa.second;
        y = &fb.second;
        break;
      }
      case Frame::Of::Lists:
      case Frame::Of::Columns: {
        const auto& la = list_at(f, f.a, i);
        const auto& lb = list_at(f, f.b, i);
        // Lengths may differ here, unlike in eq: the pushed frame compares them after its common
        // cells.
        stack.push(values_frame(la, lb));
        continue;
      }
    }
    // A nested item facing another kind takes the flat path, where position decides: a Text (2)
    // comes before an Array (17).
    if (x->is_nested() && x->kind() == y->kind()) {
      if (auto c = open_cmp(*x, *y, stack)) return *c;
    } else if (auto c = x->cmp_flat(*y); c != partial_ordering::equivalent) {
      return c;
    }
  }
  return partial_ordering::equivalent;
}

bool Value::eq_flat(const Value& o) const {
  const Kind k = kind();
  if (k != o.kind()) return false;
  switch (k) {
    case Kind::Number:
      // Must precede the union reads: the two number forms share a kind but are stored in
      // different members.
      if (rep_ != o.rep_) return false;  // an Int never equals a Decimal
      return is_int() ? u_.i == o.u_.i : u_.dec == o.u_.dec;
    case Kind::Bool: return u_.b == o.u_.b;
    // as_text reads both the inline and the boxed form, so how a text is stored does not affect
    // the result.
    case Kind::Text: return as_text() == o.as_text();
    case Kind::Date: return u_.date == o.u_.date;
    case Kind::DateTime: return u_.datetime == o.u_.datetime;
    case Kind::Time: return u_.time == o.u_.time;
    case Kind::Duration:
      // The display unit in small_ is left out, so equal amounts shown in different units are
      // equal.
      return u_.dur.months == o.u_.dur.months && u_.dur.nanos_lo == o.u_.dur.nanos_lo &&
             u_.dur.nanos_hi == o.u_.dur.nanos_hi;
    case Kind::Bitstring: return as_bitstring().bits == o.as_bitstring().bits;
    case Kind::Fraction: return u_.frac == o.u_.frac;
    case Kind::Blob: return as_blob().bytes == o.as_blob().bytes;
    case Kind::Color: return u_.color == o.u_.color;
    case Kind::Quantity: return u_.qty.value == o.u_.qty.value && u_.qty.unit == o.u_.qty.unit;
    case Kind::Complex: {
      const Complex& a = as_complex();
      const Complex& b = o.as_complex();
      return a.real == b.real && a.imag == b.imag;
    }
    case Kind::Blank: return true;
    case Kind::Char: return u_.ch == o.u_.ch;
    case Kind::ContainerNumber: return as_container() == o.as_container();
    case Kind::Type: return as_type() == o.as_type();
    case Kind::Enum: {
      const EnumValue& a = as_enum();
      const EnumValue& b = o.as_enum();
      return a.type_name == b.type_name && a.variant == b.variant && a.ordinal == b.ordinal &&
             a.error_set == b.error_set;
    }
    case Kind::Function: return as_function().spec == o.as_function().spec;
    case Kind::Lazy: return false;  // not even a sequence with itself
    case Kind::Column:
    case Kind::Table:
    case Kind::Array:
    case Kind::Matrix:
    // Hands over to the stack walk. This cannot loop, as eq calls eq_flat only for values that are
    // not nested.
    case Kind::Struct: return eq(o);
  }
  return false;
}

partial_ordering Value::cmp_flat(const Value& o) const {
  const Kind k = kind();
  if (k != o.kind()) return static_cast<uint8_t>(k) <=> static_cast<uint8_t>(o.kind());
  switch (k) {
    case Kind::Number:
      if (is_int() && o.is_int()) return u_.i <=> o.u_.i;
      if (is_decimal() && o.is_decimal()) return u_.dec <=> o.u_.dec;
      // The form decides, not the amount: Int 5 comes before Decimal 1.5. Calling Int 1 and
      // Decimal 1 equivalent would contradict eq_flat.
      return is_int() ? partial_ordering::less : partial_ordering::greater;  // Int before any Decimal
    case Kind::Bool: return u_.b <=> o.u_.b;
    case Kind::Text: return bytewise(as_text(), o.as_text());
    case Kind::Date: return u_.date <=> o.u_.date;
    case Kind::DateTime: return u_.datetime <=> o.u_.datetime;
    case Kind::Time: return u_.time <=> o.u_.time;
    case Kind::Duration: return compare_durations(as_duration(), o.as_duration());
    case Kind::Bitstring: return identical_or_unordered(as_bitstring().bits == o.as_bitstring().bits);
    case Kind::Fraction: return u_.frac <=> o.u_.frac;
    case Kind::Blob: return identical_or_unordered(as_blob().bytes == o.as_blob().bytes);
    case Kind::Color: return identical_or_unordered(u_.color == o.u_.color);
    case Kind::Quantity: return compare_quantities(u_.qty, o.u_.qty);
    case Kind::Complex: {
      const Complex& a = as_complex();
      const Complex& b = o.as_complex();
      if (auto c = a.real <=> b.real; c != 0) return c;
      return a.imag <=> b.imag;
    }
    case Kind::Blank: return partial_ordering::equivalent;
    case Kind::Char: return u_.ch <=> o.u_.ch;
    case Kind::ContainerNumber: {
      const ContainerNumber& a = as_container();
      const ContainerNumber& b = o.as_container();
      if (auto c = bytewise(a.owner_code, b.owner_code); c != 0) return c;
      if (auto c = bytewise(a.equipment_category, b.equipment_category); c != 0) return c;
      // Compared as text, so leading zeros count and "10" comes before "9".
      if (auto c = bytewise(a.serial_number, b.serial_number); c != 0) return c;
      return a.check_digit <=> b.check_digit;
    }
    case Kind::Type: return as_type() <=> o.as_type();
    case Kind::Enum: {
      const EnumValue& a = as_enum();
      const EnumValue& b = o.as_enum();
      if (auto c = bytewise(a.type_name, b.type_name); c != 0) return c;
      // The variant's name ranks before its ordinal, so a variant "High" with ordinal 2 comes
      // before "Low" with ordinal 0 in the same type.
      if (auto c = bytewise(a.variant, b.variant); c != 0) return c;
      if (auto c = a.ordinal <=> b.ordinal; c != 0) return c;
      return a.error_set <=> b.error_set;
    }
    case Kind::Function:
    // Holds even for a function against itself, although eq can find two functions equal;
    // unordered therefore does not imply unequal.
    case Kind::Lazy: return partial_ordering::unordered;
    case Kind::Column:
    case Kind::Table:
    case Kind::Array:
    case Kind::Matrix:
    case Kind::Struct: return partial_cmp(o);
  }
  return partial_ordering::unordered;
}

}  // namespace zelk::values
