// Value construction, access, sharing and release of payload boxes, and the
// per-value helpers: type_of, label, error values, n copies.
#include "engine/values/value.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

namespace zelk::values {

namespace detail {
// A shared payload: the reference count followed by the record itself.
template <class T>
struct Box final : Counted {
  // The box is reached through a Counted pointer and cast back to Box<T>, so T must be exactly the
  // payload type that goes with the value's rep.
  T value;
  explicit Box(T&& v) : value(std::move(v)) {}
  explicit Box(const T& v) : value(v) {}
};
}  // namespace detail

namespace {

// Boxes released deeper than this inside one release are queued and freed
// by the outermost release, so dropping a value nested thousands deep does
// not recurse thousands of frames.
constexpr int kDirectReleaseDepth = 64;

// Counts the destroy() calls now active on this thread. Being thread-local, it and the queue below
// need no lock.
thread_local int t_release_depth = 0;

// A box does not record its payload type, so the rep travels with it; delete_box needs it to
// choose the right cast.
struct PendingBox {
  uint8_t rep;
  detail::Counted* box;
};
// Holds boxes whose count has already reached zero, so nothing but this queue owns them until the
// outermost destroy() frees them.
thread_local std::vector<PendingBox> t_pending_release;

}  // namespace

std::string_view kind_name(Kind kind) {
  // Indexed by the numeric value of Kind, so the order must match the enum. A missing name would
  // compile and give an empty view for the last kind.
  static constexpr std::array<std::string_view, kKindCount> kNames = {
      "Number", "Bool",   "Text",   "Date",   "DateTime",        "Time", "Duration", "Bitstring", "Fraction",
      "Blob",   "Color",  "Quantity", "Complex", "Blank",        "Char", "Column",   "Table",     "Array",
      "Matrix", "ContainerNumber", "Type", "Struct", "Enum", "Function", "Lazy",
  };
  return kNames[static_cast<size_t>(kind)];
}

// Always throws, so the accessors call it as a guard and carry on without an else branch.
// as_table() on an integer reports "Value::as_table() called on a Number value".
void Value::wrong_kind(const char* accessor) const {
  throw std::logic_error(fmt::format("Value::{}() called on a {} value", accessor, kind_name(kind())));
}

// ---- Construction ----------------------------------------------------------

template <class T>
Value Value::boxed(Rep rep, T&& payload) {
  using Plain = std::remove_cvref_t<T>;
  Value v;
  // The allocation comes before rep_ is set: if it throws, v does not yet claim to own a box.
  v.u_.heap = new detail::Box<Plain>(std::forward<T>(payload));
  v.rep_ = rep;
  return v;
}

Value Value::integer(int64_t i) {
  Value v;
  v.rep_ = Rep::Int;
  v.u_.i = i;
  return v;
}

Value Value::decimal(const Decimal& d) {
  Value v;
  // construct_at makes this union member the active one by running its constructor; a plain
  // assignment would presume an object already living there. The other inline class payloads are
  // built the same way.
  std::construct_at(&v.u_.dec, d);
  v.rep_ = Rep::Decimal;
  return v;
}

Value Value::boolean(bool b) {
  Value v;
  v.rep_ = Rep::Bool;
  v.u_.b = b;
  return v;
}

Value Value::text(std::string_view s) {
  // Up to kInlineTextBytes the bytes live inside the value, with their length in small_ and no
  // terminator. Both text() overloads use the same limit, so length alone decides the
  // representation.
  if (s.size() <= kInlineTextBytes) {
    Value v;
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!s.empty()) std::memcpy(v.u_.chars, s.data(), s.size());
    v.small_ = static_cast<uint8_t>(s.size());
    v.rep_ = Rep::TextInline;
    return v;
  }
  return boxed(Rep::TextHeap, std::string(s));
}

Value Value::text(std::string&& s) {
  // A short string is copied inline, since its buffer would not be kept; a longer one is moved
  // into the box without copying its characters.
  if (s.size() <= kInlineTextBytes) return text(std::string_view(s));
  return boxed(Rep::TextHeap, std::move(s));
}

Value Value::date(Date d) {
  Value v;
  std::construct_at(&v.u_.date, d);
  v.rep_ = Rep::Date;
  return v;
}

Value Value::datetime(const DateTime& d) {
  Value v;
  std::construct_at(&v.u_.datetime, d);
  v.rep_ = Rep::DateTime;
  return v;
}

Value Value::time(Time t) {
  Value v;
  std::construct_at(&v.u_.time, t);
  v.rep_ = Rep::Time;
  return v;
}

Value Value::duration(const Duration& d) {
  Value v;
  // The signed 128-bit count is split into two unsigned words through u128, which keeps the bit
  // pattern of negative values: -1 becomes two words of all ones, and as_duration() joins them
  // back to -1.
  const auto bits = static_cast<u128>(d.nanos);
  v.u_.dur = DurationWords{d.months, static_cast<uint64_t>(bits), static_cast<uint64_t>(bits >> 64)};
  // The optional unit is stored plus one so that 0 can mean no unit; the enumerator with value 0
  // is therefore stored as 1.
  v.small_ = d.unit ? static_cast<uint8_t>(static_cast<uint8_t>(*d.unit) + 1) : 0;
  v.rep_ = Rep::Duration;
  return v;
}

Value Value::bitstring(Bitstring b) { return boxed(Rep::Bitstring, std::move(b)); }

Value Value::fraction(Fraction f) {
  Value v;
  std::construct_at(&v.u_.frac, f);
  v.rep_ = Rep::Fraction;
  return v;
}

Value Value::blob(Blob b) { return boxed(Rep::Blob, std::move(b)); }

Value Value::color(Color c) {
  Value v;
  std::construct_at(&v.u_.color, c);
  v.rep_ = Rep::Color;
  return v;
}

Value Value::quantity(const Quantity& q) {
  Value v;
  std::construct_at(&v.u_.qty, q);
  v.rep_ = Rep::Quantity;
  return v;
}

Value Value::complex(const Complex& c) { return boxed(Rep::Complex, Complex(c)); }

Value Value::character(Char c) {
  Value v;
  std::construct_at(&v.u_.ch, c);
  v.rep_ = Rep::Char;
  return v;
}

Value Value::column(Column c) { return boxed(Rep::Column, std::move(c)); }
Value Value::table(Table t) { return boxed(Rep::Table, std::move(t)); }
Value Value::array(Array a) { return boxed(Rep::Array, std::move(a)); }
Value Value::matrix(Matrix m) { return boxed(Rep::Matrix, std::move(m)); }
Value Value::container(ContainerNumber c) { return boxed(Rep::Container, std::move(c)); }
Value Value::type(Type t) { return boxed(Rep::Type, std::move(t)); }
Value Value::struct_value(StructValue s) { return boxed(Rep::Struct, std::move(s)); }
Value Value::enum_value(EnumValue e) { return boxed(Rep::Enum, std::move(e)); }
Value Value::function(FunctionValue f) { return boxed(Rep::Function, std::move(f)); }
Value Value::lazy(LazySequence l) { return boxed(Rep::Lazy, std::move(l)); }

// ---- Access ----------------------------------------------------------------

template <class T>
const T& Value::unbox(Rep rep, const char* accessor) const {
  // The rep must be checked before u_.heap is read, because for inline reps the same union bytes
  // hold the payload and not a pointer.
  if (rep_ != rep) wrong_kind(accessor);
  return static_cast<const detail::Box<T>*>(u_.heap)->value;
}

// Copy on write: a payload held by this value alone is returned as it is, while a shared one is
// first cloned so that the other holders never see the change. With a count of 3, this value gets
// its own box and the old count drops to 2.
template <class T>
T& Value::unbox_mut(Rep rep, const char* accessor) {
  if (rep_ != rep) wrong_kind(accessor);
  auto* box = static_cast<detail::Box<T>*>(u_.heap);
  // The acquire load pairs with the decrement in release(), so once the count reads 1, whatever
  // former holders did with the payload is visible here.
  if (box->refs.load(std::memory_order_acquire) != 1) {
    // The clone is made before the old reference is dropped. If copying throws, this value still
    // holds its old box; and if the other holders let go in the meantime, release() may free the
    // old box without harm.
    auto* copy = new detail::Box<T>(static_cast<const T&>(box->value));
    release();
    u_.heap = copy;
    box = copy;
  }
  return box->value;
}

// For inline text the view points into this Value itself, so it must not outlive the value or be
// used after the value changes. Any rep that is not text ends in wrong_kind() through unbox.
std::string_view Value::as_text() const {
  if (rep_ == Rep::TextInline) return {u_.chars, small_};
  return unbox<std::string>(Rep::TextHeap, "as_text");
}

// Checks neither the rep nor the count: the caller must know that the text is boxed, and that the
// box is not shared before writing through the pointer.
std::string* Value::boxed_text() { return &static_cast<detail::Box<std::string>*>(u_.heap)->value; }

Duration Value::as_duration() const {
  if (rep_ != Rep::Duration) wrong_kind("as_duration");
  Duration d;
  d.months = u_.dur.months;
  // The high word is widened before the shift, as shifting a 64-bit value by 64 is undefined.
  d.nanos = static_cast<i128>((static_cast<u128>(u_.dur.nanos_hi) << 64) | u_.dur.nanos_lo);
  if (small_ != 0) d.unit = static_cast<DurationUnit>(small_ - 1);
  return d;
}

const Bitstring& Value::as_bitstring() const { return unbox<Bitstring>(Rep::Bitstring, "as_bitstring"); }
const Blob& Value::as_blob() const { return unbox<Blob>(Rep::Blob, "as_blob"); }
const Complex& Value::as_complex() const { return unbox<Complex>(Rep::Complex, "as_complex"); }
const Column& Value::as_column() const { return unbox<Column>(Rep::Column, "as_column"); }
const Table& Value::as_table() const { return unbox<Table>(Rep::Table, "as_table"); }
const Array& Value::as_array() const { return unbox<Array>(Rep::Array, "as_array"); }
const Matrix& Value::as_matrix() const { return unbox<Matrix>(Rep::Matrix, "as_matrix"); }
const ContainerNumber& Value::as_container() const { return unbox<ContainerNumber>(Rep::Container, "as_container"); }
const Type& Value::as_type() const { return unbox<Type>(Rep::Type, "as_type"); }
const StructValue& Value::as_struct() const { return unbox<StructValue>(Rep::Struct, "as_struct"); }
const EnumValue& Value::as_enum() const { return unbox<EnumValue>(Rep::Enum, "as_enum"); }
const FunctionValue& Value::as_function() const { return unbox<FunctionValue>(Rep::Function, "as_function"); }
const LazySequence& Value::as_lazy() const { return unbox<LazySequence>(Rep::Lazy, "as_lazy"); }

// The mutable accessors detach a shared payload as soon as they are called, even if nothing is
// then written, so plain reads should go through the as_ forms.
Bitstring& Value::mutable_bitstring() { return unbox_mut<Bitstring>(Rep::Bitstring, "mutable_bitstring"); }
Blob& Value::mutable_blob() { return unbox_mut<Blob>(Rep::Blob, "mutable_blob"); }
Column& Value::mutable_column() { return unbox_mut<Column>(Rep::Column, "mutable_column"); }
Table& Value::mutable_table() { return unbox_mut<Table>(Rep::Table, "mutable_table"); }
Array& Value::mutable_array() { return unbox_mut<Array>(Rep::Array, "mutable_array"); }
Matrix& Value::mutable_matrix() { return unbox_mut<Matrix>(Rep::Matrix, "mutable_matrix"); }
StructValue& Value::mutable_struct() { return unbox_mut<StructValue>(Rep::Struct, "mutable_struct"); }
LazySequence& Value::mutable_lazy() { return unbox_mut<LazySequence>(Rep::Lazy, "mutable_lazy"); }

// ---- Release ---------------------------------------------------------------

void Value::release() noexcept {
  // Only valid while the value holds a box. The release half publishes this holder's use of the
  // payload, and the acquire half lets the last holder see it before deleting. u_.heap is left as
  // it was, so the caller must overwrite it or stop using it.
  if (u_.heap->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(rep_, u_.heap);
}

// Deletes through the exact Box type so that the payload's destructor runs. Each boxed rep needs
// its own case: one left out would fall to the default and its box would never be freed.
void Value::delete_box(Rep rep, detail::Counted* box) noexcept {
  switch (rep) {
    case Rep::TextHeap: delete static_cast<detail::Box<std::string>*>(box); return;
    case Rep::Bitstring: delete static_cast<detail::Box<Bitstring>*>(box); return;
    case Rep::Blob: delete static_cast<detail::Box<Blob>*>(box); return;
    case Rep::Complex: delete static_cast<detail::Box<Complex>*>(box); return;
    case Rep::Column: delete static_cast<detail::Box<Column>*>(box); return;
    case Rep::Table: delete static_cast<detail::Box<Table>*>(box); return;
    case Rep::Array: delete static_cast<detail::Box<Array>*>(box); return;
    case Rep::Matrix: delete static_cast<detail::Box<Matrix>*>(box); return;
    case Rep::Container: delete static_cast<detail::Box<ContainerNumber>*>(box); return;
    case Rep::Type: delete static_cast<detail::Box<Type>*>(box); return;
    case Rep::Struct: delete static_cast<detail::Box<StructValue>*>(box); return;
    case Rep::Enum: delete static_cast<detail::Box<EnumValue>*>(box); return;
    case Rep::Function: delete static_cast<detail::Box<FunctionValue>*>(box); return;
    case Rep::Lazy: delete static_cast<detail::Box<LazySequence>*>(box); return;
    default: return;  // inline reps own no box
  }
}

void Value::destroy(Rep rep, detail::Counted* box) noexcept {
  // In a chain of 1000 nested boxes the first 64 are deleted directly and the 65th is queued. Once
  // the stack has unwound, the loop below frees it and the 63 under it, and the next one is queued
  // in turn.
  if (t_release_depth >= kDirectReleaseDepth) {
    t_pending_release.push_back({static_cast<uint8_t>(rep), box});
    return;
  }
  ++t_release_depth;
  delete_box(rep, box);
  // The depth stays at 1 while the queue drains, so releases nested in the loop run at 2 or more
  // and never start a second drain.
  if (t_release_depth == 1) {
    // The outermost release frees what deeper ones queued; freeing one may
    // queue more, which this loop picks up too.
    while (!t_pending_release.empty()) {
      // The entry is copied out and popped before its box is deleted, because the deletion may
      // push onto the same vector and move its storage.
      PendingBox p = t_pending_release.back();
      t_pending_release.pop_back();
      delete_box(static_cast<Rep>(p.rep), p.box);
    }
  }
  --t_release_depth;
}

// ---- Types of values -------------------------------------------------------

namespace {

// The flat types of the scalar kinds, looked up once.
struct ScalarTypes {
  Type int_ = Type::flat("int");
  Type decimal = Type::flat("decimal");
  Type boolean = Type::flat("boolean");
  Type text = Type::flat("text");
  Type date = Type::flat("date");
  Type datetime = Type::flat("datetime");
  Type time = Type::flat("time");
  Type duration = Type::flat("duration");
  Type bitstring = Type::flat("bitstring");
  Type fraction = Type::flat("fraction");
  Type blob = Type::flat("blob");
  Type color = Type::flat("color");
  Type currency = Type::flat("currency");
  Type tonnage = Type::flat("tonnage");
  Type percent = Type::flat("percent");
  Type complex = Type::flat("complex");
  Type blank = Type::flat("blank");
  Type character = Type::flat("char");
  Type container = Type::flat("container");
  Type type = Type::flat("type");
  Type error = Type::flat("error");
};

// Built on first use, with thread-safe initialization, and kept until the program ends, so
// pointers and references to its members can be handed out freely.
const ScalarTypes& scalar_types() {
  static const ScalarTypes types;
  return types;
}

}  // namespace

// Returns a pointer into the shared table, which the caller must not free, or null when the type
// depends on the payload, as for columns, tables, ordinary structs and enums.
const Type* flat_type_of(const Value& v) {
  const ScalarTypes& t = scalar_types();
  switch (v.kind()) {
    case Kind::Number: return v.is_int() ? &t.int_ : &t.decimal;
    case Kind::Bool: return &t.boolean;
    case Kind::Text: return &t.text;
    case Kind::Date: return &t.date;
    case Kind::DateTime: return &t.datetime;
    case Kind::Time: return &t.time;
    case Kind::Duration: return &t.duration;
    case Kind::Bitstring: return &t.bitstring;
    case Kind::Fraction: return &t.fraction;
    case Kind::Blob: return &t.blob;
    case Kind::Color: return &t.color;
    case Kind::Quantity:
      switch (v.as_quantity().unit.kind) {
        case Unit::Kind::Currency:
        case Unit::Kind::Money: return &t.currency;
        case Unit::Kind::Tonnage: return &t.tonnage;
        case Unit::Kind::Percent: return &t.percent;
      }
      return &t.currency;
    case Kind::Complex: return &t.complex;
    case Kind::Blank: return &t.blank;
    case Kind::Char: return &t.character;
    case Kind::ContainerNumber: return &t.container;
    case Kind::Type: return &t.type;
    // A struct named "error" gets the one flat type whatever its fields are; other structs are
    // typed field by field in type_of().
    case Kind::Struct: return v.as_struct().type_name == "error" ? &t.error : nullptr;
    default: return nullptr;
  }
}

// Avoids building a Type for flat kinds. The result refers either to the shared table or to
// `owned`, so `owned` must outlive it; in the flat case `owned` is left untouched.
const Type& type_of(const Value& v, std::optional<Type>& owned) {
  if (const Type* flat = flat_type_of(v)) return *flat;
  return owned.emplace(type_of(v));
}

Type type_of(const Value& v) {
  if (const Type* flat = flat_type_of(v)) return *flat;
  switch (v.kind()) {
    case Kind::Column: {
      const Column& c = v.as_column();
      // Columns, arrays, matrices and lazy sequences report their stored element type; the
      // elements are not looked at, so the cost does not grow with their number.
      return Type::column_of(c.name, c.element_type);
    }
    case Kind::Table: return Type::table_of(v.as_table().schema);
    case Kind::Array: return Type::array_of(v.as_array().element_type);
    case Kind::Matrix: return Type::matrix_of(v.as_matrix().element_type);
    case Kind::Struct: {
      const StructValue& s = v.as_struct();
      std::vector<TypeParam> params;
      params.reserve(s.fields.size());
      // Recurses into each field, in field order. A struct Point with x = 1 and y = "a" yields
      // Point with the parameters x: int and y: text.
      for (const auto& [name, value] : s.fields) params.emplace_back(name, type_of(value));
      return Type::make(s.type_name, std::move(params));
    }
    case Kind::Enum: {
      const EnumValue& e = v.as_enum();
      return Type::make(e.type_name, std::nullopt, e.error_set);
    }
    case Kind::Function: return v.as_function().type;
    case Kind::Lazy: return Type::lazy_of(v.as_lazy().element_type);
    default: return scalar_types().blank;  // every other kind has a flat type
  }
}

std::vector<Type> types_of(std::span<const Value> values) {
  std::vector<Type> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(type_of(v));
  return out;
}

// A name without a phrase, such as "table", comes back unchanged. That view still refers to the
// caller's characters, so it lives only as long as they do.
std::string_view label(std::string_view type_name) {
  static constexpr std::pair<std::string_view, std::string_view> kPhrases[] = {
      {"int", "a whole number"},       {"decimal", "a decimal number"}, {"boolean", "a boolean"},
      {"date", "a date"},              {"datetime", "a datetime"},      {"time", "a time"},
      {"duration", "a duration"},      {"currency", "a currency amount"}, {"tonnage", "a tonnage"},
      {"percent", "a percentage"},     {"complex", "a complex number"}, {"blank", "a blank value"},
      {"text", "a text value"},        {"char", "a character"},         {"container", "a container number"},
      {"type", "a type"},              {"bitstring", "a bitstring"},    {"fraction", "a fraction"},
      {"blob", "a blob"},              {"color", "a color"},
  };
  for (const auto& [name, phrase] : kPhrases)
    if (name == type_name) return phrase;
  return type_name;
}

// ---- Error values ----------------------------------------------------------

Value error_value(std::string message) {
  StructValue s;
  s.type_name = "error";
  s.fields.emplace_back("message", Value::text(std::move(message)));
  return Value::struct_value(std::move(s));
}

// Errors come in two forms: a struct recognized by its type name alone, and an enum whose
// error_set flag is on.
bool is_error_value(const Value& v) {
  if (v.is(Kind::Struct)) return v.as_struct().type_name == "error";
  if (v.is(Kind::Enum)) return v.as_enum().error_set;
  return false;
}

// nullopt means that the value is no error, while an empty string means an error without a
// readable message. An enum error reads as type and variant, such as "ParseError::Empty".
std::optional<std::string> error_text(const Value& v) {
  if (v.is(Kind::Enum)) {
    const EnumValue& e = v.as_enum();
    if (e.error_set) return e.type_name + "::" + e.variant;
    return std::nullopt;
  }
  if (v.is(Kind::Struct)) {
    const StructValue& s = v.as_struct();
    if (s.type_name != "error") return std::nullopt;
    // The first field is taken by position, not by name, and only when it holds text.
    if (!s.fields.empty() && s.fields.front().second.is_text()) return std::string(s.fields.front().second.as_text());
    return std::string();
  }
  return std::nullopt;
}

std::vector<Value> n_copies(Value v, size_t n) {
  std::vector<Value> out;
  // Needed because the final push_back below runs unconditionally and would return one element for
  // n = 0.
  if (n == 0) return out;
  out.reserve(n);
  // Starts at 1 because the last element is moved from v: n = 3 makes two copies and one move.
  for (size_t i = 1; i < n; ++i) out.push_back(v);
  out.push_back(std::move(v));
  return out;
}

}  // namespace zelk::values
