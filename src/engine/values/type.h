// Type: the structural description of a type (name, optional parameters,
// error-set flag), with unions, assignability, display and debug texts.
//
// A Type is a cheap handle to an immutable node shared by reference count;
// copying one never allocates. The flat base types ("int", "text", ...) are
// built once and reused, and a node computes its display text at most once,
// because operator and cast tables are keyed by it.
//
// A type's text may be far longer than the type: nodes are shared, so an
// alias that names the one before it three times, sixteen deep, is a type
// of a few nodes whose text takes gigabytes. So a node knows the length
// of its text without making it, and every text of a type is written into
// a room (TextSink) and stops there; a part declared as an alias whose
// whole text no longer fits is shown by the alias's name.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::values {

class Type;
struct TypeParam;
class TextSink;

class Type {
 public:
  // Reserved names that give a type its structure.
  static constexpr std::string_view kUnion = "union";
  static constexpr std::string_view kFunction = "function";
  static constexpr std::string_view kFunctionRef = "fnref";
  static constexpr std::string_view kTypeVar = "typevar";
  static constexpr std::string_view kTable = "table";
  static constexpr std::string_view kBlank = "blank";
  static constexpr std::string_view kError = "error";
  // The label of a function type's result parameter, and the label that
  // marks an open table schema.
  static constexpr std::string_view kReturnLabel = "return";
  static constexpr std::string_view kOpenSchemaLabel = "..";

  // Flat "blank": the type of an empty result.
  Type();

  // A type with this name and parameters (absent = flat).
  static Type make(std::string name, std::optional<std::vector<TypeParam>> fields, bool error_set = false);
  static Type make(std::string name);
  // A type without parameters; the base type names come from a cache and do
  // not allocate.
  static Type flat(std::string_view name);
  // The flat type of a declared error set.
  static Type error_set_named(std::string name);

  // Parameterised shapes the value model builds.
  static Type array_of(Type element);
  static Type matrix_of(Type element);
  static Type lazy_of(Type element);
  static Type column_of(std::string name, Type element);
  static Type table_of(std::span<const std::pair<std::string, Type>> schema);

  // name "function": each argument unlabelled, then the result labelled "return".
  static Type function(std::vector<Type> arguments, Type result);
  // name "fnref" with the flat type named after the function.
  static Type function_ref(std::string function_name);
  // One member: that member; otherwise a "union" of the members (flattened
  // one level, duplicates dropped, ordinary members first, then blank, then
  // error, then error sets).
  static Type union_of(std::span<const Type> types);
  static Type union_of(std::initializer_list<Type> types) {
    return union_of(std::span<const Type>(types.begin(), types.size()));
  }

  // Fields.
  const std::string& name() const;
  const std::optional<std::vector<TypeParam>>& fields() const;
  bool error_set() const;

  // Shape tests.
  bool is_flat() const;
  bool is_flat_named(std::string_view n) const;
  bool is_flat_blank() const;
  // Flat "error", or any type with the error-set flag.
  bool is_error() const;
  // Named "table" with parameters present (an empty schema counts).
  bool is_table() const;
  bool is_union() const;
  // Neither flat blank nor an error type.
  bool is_ordinary() const;

  // The union's members in order, or this type alone.
  std::vector<Type> members() const;
  // At most one ordinary member.
  bool union_is_supported() const;
  // Whether a type variable ("typevar") stands anywhere in it, worked out
  // once per node: a type of shared nodes is walked in the time of its
  // nodes, not of its paths.
  bool names_type_var() const;
  // Present for "function" with at least one parameter: (arguments, result).
  std::optional<std::pair<std::vector<Type>, Type>> function_signature() const;
  // Present for "fnref" with at least one parameter.
  std::optional<std::string> function_ref_name() const;

  // The common type of two branches, or none. Members alike (is_alike)
  // are one: the first branch's stands.
  static std::optional<Type> join(const Type& a, const Type& b);
  // Members of this type not among the members of `removed`.
  std::optional<Type> without(const Type& removed) const;
  std::optional<Type> without_errors() const;
  std::optional<Type> errors() const;

  // Whether a value of type `actual` may stand where this type is required.
  bool accepts(const Type& actual) const;
  // Whether `actual` is the type this one names: equal types, but a table
  // type is the set of its named columns (taken by name, in any order and
  // letter case) and a column type written without its column's name, as a
  // script writes one, names a column of any name; so at every depth.
  bool matches(const Type& actual) const;
  // Whether the two are one type by that rule, each taken as the other:
  // table{Qty: int} and table{qty: int} are.
  bool is_alike(const Type& other) const { return *this == other || (matches(other) && other.matches(*this)); }

  // This type as the alias `name` declares it: the same type in every
  // operation (equality, order, debug text, to_string), but a person shown
  // a text it is part of, with no room for its whole text, is shown the
  // name in its place. A flat type is its name already and stays as it is.
  Type aliased(std::string name) const;
  // The alias this type was declared as, or "".
  const std::string& alias() const;

  // Display text ("array{int}", "int?", "(int, text) -> boolean"); computed
  // once per node, and the key of the operator and cast tables. Whole up to
  // kTypeTextBytes, else its start within them and the cut mark: no alias
  // stands for a part in it, so equal types have equal texts (and types
  // whose texts differ only past the room share one). The reference lives
  // as long as any handle to this type.
  const std::string& to_string() const;
  // The display text written into the sink: whole when it fits, else the
  // parts that fit, each alias part that does not by its name, and the cut
  // mark where the room ends.
  void write_display(TextSink& sink) const;
  // The same as an answer shows it to a person: every name in it (a
  // column's, a type's) longer than kQuotedTextBytes is cut as messages cut
  // a name (message_text). A column name read from a file may hold
  // megabytes.
  void write_shown(TextSink& sink) const;
  // That text in a room of `room` bytes.
  std::string shown(std::size_t room) const;
  // The lengths in bytes of the whole display text and of the whole shown
  // text, worked out once per node without making either (SIZE_MAX - 1 for
  // any longer).
  std::size_t display_length() const;
  std::size_t shown_length() const;
  // Record form: Type { name: "int", fields: None, error_set: false }
  std::string debug_text() const;
  void append_debug(std::string& out) const;

  // Structural equality: names, labels, parameters and error flags.
  friend bool operator==(const Type& a, const Type& b);
  // By name, then parameters (absent first), then error flag.
  friend std::strong_ordering operator<=>(const Type& a, const Type& b);

  // Whether two handles share one node (a fast equality test).
  bool same_node(const Type& o) const { return node_ == o.node_; }

  struct Node;

 private:
  explicit Type(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  // The shared nodes of the base type names, in a fixed order.
  static const Type* flat_cache();
  std::shared_ptr<const Node> node_;
};

// One parameter of a type: an optional label (a column, field or labelled
// parameter name) and its type.
struct TypeParam {
  std::optional<std::string> label;
  Type type;

  TypeParam() = default;
  TypeParam(Type t) : type(std::move(t)) {}  // NOLINT: an unlabelled parameter
  TypeParam(std::string l, Type t) : label(std::move(l)), type(std::move(t)) {}
  TypeParam(std::optional<std::string> l, Type t) : label(std::move(l)), type(std::move(t)) {}

  friend bool operator==(const TypeParam&, const TypeParam&) = default;
};

inline bool Type::is_flat() const { return !fields().has_value(); }
inline bool Type::is_flat_named(std::string_view n) const { return is_flat() && name() == n; }
inline bool Type::is_flat_blank() const { return is_flat_named(kBlank); }
inline bool Type::is_union() const { return name() == kUnion && fields().has_value(); }
inline bool Type::is_ordinary() const { return !is_flat_blank() && !is_error(); }

// Whether the list holds a type equal to `t`.
bool contains_type(std::span<const Type> list, const Type& t);

// Whether a table type's parameter is its open-schema marker (the ".." of
// table{a: int, ..}: more columns allowed).
inline bool is_open_schema_marker(const TypeParam& p) { return p.label && *p.label == Type::kOpenSchemaLabel; }

// Among a table type's columns, the one named `name` in any letter case
// (full Unicode lower-casing; an absent label is the empty name), the one
// at `hint` tried first; null when none.
const TypeParam* column_named(std::span<const TypeParam> columns, std::string_view name, size_t hint);

// How one table type takes another's columns: each column `expected` names
// is paired with the column of `actual` of that name, in any order and
// letter case, and `pair(expected's, actual's)` says whether it takes it;
// never by position. True when every one is found and taken and `actual`
// has no column left over, unless `marker_opens` and `expected` ends in the
// open-schema marker; without `marker_opens` the marker is paired like a
// column (two types naming the same columns).
template <class Pair>
bool pair_columns_by_name(const Type& expected, const Type& actual, bool marker_opens, Pair&& pair) {
  const std::vector<TypeParam>& want = *expected.fields();
  const std::vector<TypeParam>& have = *actual.fields();
  bool open = false;
  size_t named = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const TypeParam& w = want[i];
    if (marker_opens && is_open_schema_marker(w)) {
      open = true;
      continue;
    }
    ++named;
    const TypeParam* h = column_named(have, w.label ? std::string_view(*w.label) : std::string_view(), i);
    if (!h || !pair(w, *h)) return false;
  }
  return open || named == have.size();
}

// Whether the type is a struct's: its name with one labelled parameter per
// field (no table, column, union or function, nor an error set).
bool is_struct_type(const Type& type);

// Whether both are struct types of one name with the same field names in
// order: a struct's type is its name with one labelled parameter per field.
bool same_struct_shape(const Type& a, const Type& b);

}  // namespace zelk::values
