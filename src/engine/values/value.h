// Value: the one dynamic value of the language, a tagged union of 25 kinds.
//
// Scalars (numbers, booleans, calendar values, durations, fractions,
// colours, quantities, characters, blank) and texts of up to
// kInlineTextBytes bytes live inline and never allocate. Larger payloads are
// immutable boxes shared by an atomic reference count; a copy shares the box
// and `mutable_xxx()` clones it first when it is shared (copy on write), so
// copying a value behaves as a deep copy while costing a counter update. A
// box held by one value alone is that value's to change: a built-in handed
// such a value grows it in place (held_alone), so a value built one piece
// at a time costs linear time, and nothing that held it before sees it.
//
// Accessor misuse (as_int() on a text, ...) throws std::logic_error, which
// the engine's guarded entry points turn into the Internal error.
#pragma once

#include <atomic>
#include <iterator>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/bits.h"
#include "engine/values/color.h"
#include "engine/values/complex.h"
#include "engine/values/container.h"
#include "engine/values/date_time.h"
#include "engine/values/decimal.h"
#include "engine/values/duration.h"
#include "engine/values/fraction.h"
#include "engine/values/quantity.h"
#include "engine/values/type.h"

namespace zelk::values {

// The kinds in the order of values: values of different kinds order by
// their position here.
enum class Kind : uint8_t {
  Number,
  Bool,
  Text,
  Date,
  DateTime,
  Time,
  Duration,
  Bitstring,
  Fraction,
  Blob,
  Color,
  Quantity,
  Complex,
  Blank,
  Char,
  Column,
  Table,
  Array,
  Matrix,
  ContainerNumber,
  Type,
  Struct,
  Enum,
  Function,
  Lazy,
};
inline constexpr size_t kKindCount = 25;

// "Number", "Bool", ...: the name a debug text starts with.
std::string_view kind_name(Kind kind);

// A Unicode scalar value.
struct Char {
  uint32_t codepoint = 0;
  friend bool operator==(const Char&, const Char&) = default;
  friend auto operator<=>(const Char&, const Char&) = default;
};

// The marker of a missing value.
struct Blank {
  friend bool operator==(const Blank&, const Blank&) = default;
};

// Payload records defined in collection.h.
struct Array;
struct Matrix;
struct Column;
struct Table;
struct StructValue;
struct EnumValue;
struct FunctionValue;
struct LazySequence;

namespace detail {
// The header of every shared payload box.
struct Counted {
  mutable std::atomic<uint32_t> refs{1};
};
}  // namespace detail

class Value {
 public:
  // Texts up to this many bytes are stored inside the value.
  static constexpr size_t kInlineTextBytes = 24;

  // Blank.
  Value() noexcept : rep_(Rep::Blank), small_(0) {}
  Value(const Value& o) noexcept : u_(o.u_), rep_(o.rep_), small_(o.small_) {
    if (is_heap()) u_.heap->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Value(Value&& o) noexcept : u_(o.u_), rep_(o.rep_), small_(o.small_) {
    o.rep_ = Rep::Blank;
    o.small_ = 0;
  }
  Value& operator=(const Value& o) noexcept {
    if (this != &o) {
      Value copy(o);
      swap(copy);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Value taken(std::move(o));
      swap(taken);
    }
    return *this;
  }
  ~Value() {
    if (is_heap()) release();
  }
  void swap(Value& o) noexcept {
    std::swap(u_, o.u_);
    std::swap(rep_, o.rep_);
    std::swap(small_, o.small_);
  }

  // Constructors, one per kind (and both number kinds).
  static Value integer(int64_t v);
  static Value decimal(const Decimal& v);
  static Value boolean(bool v);
  static Value text(std::string_view v);
  static Value text(std::string&& v);
  static Value text(const char* v) { return text(std::string_view(v)); }
  static Value date(Date v);
  static Value datetime(const DateTime& v);
  static Value time(Time v);
  static Value duration(const Duration& v);
  static Value bitstring(Bitstring v);
  static Value fraction(Fraction v);
  static Value blob(Blob v);
  static Value color(Color v);
  static Value quantity(const Quantity& v);
  static Value complex(const Complex& v);
  static Value blank() { return Value(); }
  static Value character(Char v);
  static Value column(Column v);
  static Value table(Table v);
  static Value array(Array v);
  static Value matrix(Matrix v);
  static Value container(ContainerNumber v);
  static Value type(Type v);
  static Value struct_value(StructValue v);
  static Value enum_value(EnumValue v);
  static Value function(FunctionValue v);
  static Value lazy(LazySequence v);

  // Kind tests.
  Kind kind() const { return kind_of(rep_); }
  bool is(Kind k) const { return kind() == k; }
  bool is_int() const { return rep_ == Rep::Int; }
  bool is_decimal() const { return rep_ == Rep::Decimal; }
  bool is_number() const { return is_int() || is_decimal(); }
  bool is_blank() const { return rep_ == Rep::Blank; }
  bool is_text() const { return rep_ == Rep::TextInline || rep_ == Rep::TextHeap; }
  // Whether the payload holds further values (column, table, array, matrix,
  // struct).
  bool is_nested() const {
    return rep_ == Rep::Column || rep_ == Rep::Table || rep_ == Rep::Array || rep_ == Rep::Matrix ||
           rep_ == Rep::Struct;
  }

  // Accessors; each throws std::logic_error on a value of another kind.
  int64_t as_int() const {
    if (rep_ != Rep::Int) wrong_kind("as_int");
    return u_.i;
  }
  const Decimal& as_decimal() const {
    if (rep_ != Rep::Decimal) wrong_kind("as_decimal");
    return u_.dec;
  }
  bool as_bool() const {
    if (rep_ != Rep::Bool) wrong_kind("as_bool");
    return u_.b;
  }
  // Valid while this value lives unchanged (an inline text lives in it).
  std::string_view as_text() const;
  Date as_date() const {
    if (rep_ != Rep::Date) wrong_kind("as_date");
    return u_.date;
  }
  const DateTime& as_datetime() const {
    if (rep_ != Rep::DateTime) wrong_kind("as_datetime");
    return u_.datetime;
  }
  Time as_time() const {
    if (rep_ != Rep::Time) wrong_kind("as_time");
    return u_.time;
  }
  Duration as_duration() const;
  const Bitstring& as_bitstring() const;
  Fraction as_fraction() const {
    if (rep_ != Rep::Fraction) wrong_kind("as_fraction");
    return u_.frac;
  }
  const Blob& as_blob() const;
  Color as_color() const {
    if (rep_ != Rep::Color) wrong_kind("as_color");
    return u_.color;
  }
  const Quantity& as_quantity() const {
    if (rep_ != Rep::Quantity) wrong_kind("as_quantity");
    return u_.qty;
  }
  const Complex& as_complex() const;
  Char as_char() const {
    if (rep_ != Rep::Char) wrong_kind("as_char");
    return u_.ch;
  }
  const Column& as_column() const;
  const Table& as_table() const;
  const Array& as_array() const;
  const Matrix& as_matrix() const;
  const ContainerNumber& as_container() const;
  const Type& as_type() const;
  const StructValue& as_struct() const;
  const EnumValue& as_enum() const;
  const FunctionValue& as_function() const;
  const LazySequence& as_lazy() const;

  // Copy-on-write access: the payload is cloned first when another value
  // shares it.
  Bitstring& mutable_bitstring();
  Blob& mutable_blob();
  Column& mutable_column();
  Table& mutable_table();
  Array& mutable_array();
  Matrix& mutable_matrix();
  StructValue& mutable_struct();
  LazySequence& mutable_lazy();

  // Whether no other value shares this value's payload box (an inline
  // value has none): then changing it in place, which copy on write does
  // without a copy, changes nothing another value holds.
  bool held_alone() const { return !is_heap() || u_.heap->refs.load(std::memory_order_acquire) == 1; }
  // The text of a text whose box this value holds alone, to be added to in
  // place (it only grows, so it stays past kInlineTextBytes); null for a
  // text another value shares, one kept inline, or a value of another kind.
  std::string* growable_text() {
    if (rep_ != Rep::TextHeap || !held_alone()) return nullptr;
    return boxed_text();
  }

  // Structural equality: Int 1 differs from Decimal 1, Decimal 1.50 equals
  // 1.5, a lazy sequence equals nothing.
  bool eq(const Value& o) const;
  friend bool operator==(const Value& a, const Value& b) { return a.eq(b); }
  // The raw order of values: by kind position, then within the kind;
  // unordered where the kind has no order (functions, lazy sequences,
  // differing colours, mixed durations, ...).
  std::partial_ordering partial_cmp(const Value& o) const;

  // The debug text: Number(Int(-3)), Text("a\n"), ... Other subsystems key
  // grouping and joins on it, so its form is fixed to the byte.
  std::string debug_text() const;
  void append_debug(std::string& out) const;

  // Whether another value holds this one's payload box too: a copy of it,
  // or the array a tower of arrays holds twice. Never for an inline value.
  bool shares_payload() const noexcept {
    return is_heap() && u_.heap->refs.load(std::memory_order_relaxed) > 1;
  }

 private:
  // How the value is stored; several reps may share a kind.
  enum class Rep : uint8_t {
    Int,
    Decimal,
    Bool,
    TextInline,
    Date,
    DateTime,
    Time,
    Duration,
    Fraction,
    Color,
    Quantity,
    Blank,
    Char,
    // Reps from here on hold a shared box.
    TextHeap,
    Bitstring,
    Blob,
    Complex,
    Column,
    Table,
    Array,
    Matrix,
    Container,
    Type,
    Struct,
    Enum,
    Function,
    Lazy,
  };
  static constexpr Rep kFirstHeapRep = Rep::TextHeap;

  // A duration's 128-bit nanoseconds as two words, so the union keeps an
  // 8-byte alignment; the display unit lives in small_.
  struct DurationWords {
    int64_t months;
    uint64_t nanos_lo;
    uint64_t nanos_hi;
  };

  union Storage {
    Storage() : i(0) {}
    int64_t i;
    Decimal dec;
    bool b;
    Date date;
    DateTime datetime;
    Time time;
    DurationWords dur;
    Fraction frac;
    Color color;
    Quantity qty;
    Char ch;
    char chars[kInlineTextBytes];
    detail::Counted* heap;
  };

  static constexpr Kind kind_of(Rep r) {
    constexpr Kind kKinds[] = {
        Kind::Number,   Kind::Number, Kind::Bool,   Kind::Text,   Kind::Date,   Kind::DateTime,
        Kind::Time,     Kind::Duration, Kind::Fraction, Kind::Color, Kind::Quantity, Kind::Blank,
        Kind::Char,     Kind::Text,   Kind::Bitstring, Kind::Blob, Kind::Complex, Kind::Column,
        Kind::Table,    Kind::Array,  Kind::Matrix, Kind::ContainerNumber, Kind::Type, Kind::Struct,
        Kind::Enum,     Kind::Function, Kind::Lazy,
    };
    static_assert(std::size(kKinds) == static_cast<size_t>(Rep::Lazy) + 1);
    return kKinds[static_cast<size_t>(r)];
  }
  bool is_heap() const { return rep_ >= kFirstHeapRep; }
  // Equality, order and debug text of a value that holds no further values
  // (the nested kinds are walked with an explicit stack instead).
  bool eq_flat(const Value& o) const;
  std::partial_ordering cmp_flat(const Value& o) const;
  void append_flat_debug(std::string& out) const;
  void release() noexcept;
  std::string* boxed_text();
  [[noreturn]] void wrong_kind(const char* accessor) const;
  template <class T>
  static Value boxed(Rep rep, T&& payload);
  template <class T>
  const T& unbox(Rep rep, const char* accessor) const;
  template <class T>
  T& unbox_mut(Rep rep, const char* accessor);

  static void destroy(Rep rep, detail::Counted* box) noexcept;
  static void delete_box(Rep rep, detail::Counted* box) noexcept;

  Storage u_;
  Rep rep_;
  // Inline text length; a duration's display unit plus one (0 = none).
  uint8_t small_;
};

static_assert(sizeof(Value) == 32, "Value must stay two words of payload wide");

// Element-wise equality of two lists of values.
bool lists_equal(std::span<const Value> a, std::span<const Value> b);
// List order: position by position, the first non-equal position decides;
// a prefix comes first.
std::partial_ordering compare_lists(std::span<const Value> a, std::span<const Value> b);

// The order of two texts: by their bytes.
inline std::strong_ordering text_order(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

// The type of a value ("int", "array{text}", "table{a: int}", ...). Scalars
// give cached flat types and never allocate.
Type type_of(const Value& v);
// The cached type of a value whose type has no parts (scalars and error
// values), without touching its reference count; null for the others.
const Type* flat_type_of(const Value& v);
// The type of a value for reading only: the cached flat type, else type_of
// built into `owned`. A scalar's type is then neither copied nor built.
const Type& type_of(const Value& v, std::optional<Type>& owned);
// type_of of each value, in order.
std::vector<Type> types_of(std::span<const Value> values);

// The phrase for a type name in messages: "a whole number" for "int", ...;
// names without a phrase come back unchanged.
std::string_view label(std::string_view type_name);

// Error values: a Struct of type "error" with a "message" Text field, or a
// value of a declared error set.
Value error_value(std::string message);
bool is_error_value(const Value& v);
// "NotFound::Missing" for an error-set value; the first field's text of an
// error struct (empty when that is no text); nothing for other values.
std::optional<std::string> error_text(const Value& v);

// n - 1 copies of the value followed by the value itself; empty for n = 0.
std::vector<Value> n_copies(Value v, size_t n);

// The debug text of a value made of shared parts (an array holding one
// array twice, that array one other twice, and so on) grows with the parts
// it names, not with the value: a tower of a few dozen arrays over one text
// names that text billions of times. These two read it a piece at a time
// instead of writing it whole. The hash (of the text's bytes, so equal
// texts hash alike however they were made) takes each shared part once;
// the comparison takes two parts that are one box, or were found equal
// before, as equal without reading them. Both poll the thread's work watch.
uint64_t debug_text_hash(const Value& value);
bool same_debug_text(const Value& a, const Value& b);

// The debug text of a text payload: quoted, with escapes.
void append_debug_text(std::string& out, std::string_view text);
// How messages quote a text from a script or from data: the debug text of
// at most its first kQuotedTextBytes (whole characters), then "…" inside
// the quotes when it was cut. Every message that quotes a name, a header,
// a cell or a path goes through it.
std::string debug_quoted(std::string_view text);
// How messages show such a text without quotes (a column name before a
// colon, a path, a list of names): cut the same way, control characters
// and characters that would not show escaped as in the debug text.
std::string message_text(std::string_view text);

}  // namespace zelk::values

// The payload records complete the value family; including value.h gives them.
#include "engine/values/styles.h"
#include "engine/values/collection.h"
