// Type nodes, the flat-type cache, unions and their removals, assignability,
// display and debug texts, equality and order.
#include "engine/values/type.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "engine/values/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::values {

struct Type::Node {
  std::string name;
  std::optional<std::vector<TypeParam>> fields;
  bool error_set = false;
  // The display text, computed on first use by whichever thread gets there.
  mutable std::once_flag display_once;
  mutable std::string display;

  Node(std::string n, std::optional<std::vector<TypeParam>> f, bool e)
      : name(std::move(n)), fields(std::move(f)), error_set(e) {}
};

namespace {

// Base type names that get a shared node built once.
constexpr std::array<std::string_view, 27> kCachedFlatNames = {
    "int",      "decimal", "boolean", "text",     "date",   "datetime",  "time",
    "duration", "bitstring", "fraction", "blob", "color",  "currency",  "tonnage",
    "percent",  "complex", "blank",   "char",     "column", "table",     "array",
    "matrix",   "container", "type",  "lazy",     "error",  "function",
};

// The cached node of a base type name, found while compiling.
constexpr size_t cached_flat_slot(std::string_view name) {
  size_t i = 0;
  while (kCachedFlatNames[i] != name) ++i;
  return i;
}

constexpr size_t kBlankSlot = cached_flat_slot(Type::kBlank);

}  // namespace

// A type a caller fills in only when it needs one starts here, so the
// default takes the cached node without looking its name up.
Type::Type() : Type(flat_cache()[kBlankSlot]) {}

// Built on first use, whatever the order of static initialisation.
const Type* Type::flat_cache() {
  static const auto cache = []<size_t... I>(std::index_sequence<I...>) {
    return std::array<Type, kCachedFlatNames.size()>{
        Type(std::make_shared<const Node>(std::string(kCachedFlatNames[I]), std::nullopt, false))...};
  }(std::make_index_sequence<kCachedFlatNames.size()>());
  return cache.data();
}

Type Type::make(std::string name, std::optional<std::vector<TypeParam>> fields, bool error_set) {
  if (!fields && !error_set) return flat(name);
  return Type(std::make_shared<const Node>(std::move(name), std::move(fields), error_set));
}

Type Type::make(std::string name) { return flat(name); }

Type Type::flat(std::string_view name) {
  for (size_t i = 0; i < kCachedFlatNames.size(); ++i)
    if (kCachedFlatNames[i] == name) return flat_cache()[i];
  return Type(std::make_shared<const Node>(std::string(name), std::nullopt, false));
}

Type Type::error_set_named(std::string name) { return make(std::move(name), std::nullopt, true); }

Type Type::array_of(Type element) { return make("array", std::vector<TypeParam>{TypeParam(std::move(element))}); }
Type Type::matrix_of(Type element) { return make("matrix", std::vector<TypeParam>{TypeParam(std::move(element))}); }
Type Type::lazy_of(Type element) { return make("lazy", std::vector<TypeParam>{TypeParam(std::move(element))}); }

Type Type::column_of(std::string name, Type element) {
  return make("column", std::vector<TypeParam>{TypeParam(std::move(name), std::move(element))});
}

Type Type::table_of(std::span<const std::pair<std::string, Type>> schema) {
  std::vector<TypeParam> params;
  params.reserve(schema.size());
  for (const auto& [name, type] : schema) params.emplace_back(name, type);
  return make(std::string(kTable), std::move(params));
}

Type Type::function(std::vector<Type> arguments, Type result) {
  std::vector<TypeParam> params;
  params.reserve(arguments.size() + 1);
  for (auto& a : arguments) params.emplace_back(std::move(a));
  params.emplace_back(std::string(kReturnLabel), std::move(result));
  return make(std::string(kFunction), std::move(params));
}

Type Type::function_ref(std::string function_name) {
  return make(std::string(kFunctionRef), std::vector<TypeParam>{TypeParam(flat(function_name))});
}

const std::string& Type::name() const { return node_->name; }
const std::optional<std::vector<TypeParam>>& Type::fields() const { return node_->fields; }
bool Type::error_set() const { return node_->error_set; }

bool Type::is_error() const { return node_->error_set || is_flat_named(kError); }
bool Type::is_table() const { return name() == kTable && fields().has_value(); }

// ---- Unions ----------------------------------------------------------------

std::vector<Type> Type::members() const {
  if (is_union()) {
    std::vector<Type> out;
    out.reserve(fields()->size());
    for (const auto& p : *fields()) out.push_back(p.type);
    return out;
  }
  return {*this};
}

bool contains_type(std::span<const Type> list, const Type& t) {
  return std::any_of(list.begin(), list.end(), [&](const Type& x) { return x == t; });
}

namespace {

// Ordinary members first, then blank, then the plain error type, then
// error sets; the flag is tested first.
int union_sort_key(const Type& t) {
  if (t.error_set()) return 3;
  if (t.is_flat_blank()) return 1;
  if (t.is_flat_named(Type::kError)) return 2;
  return 0;
}

// Types without duplicates, in first-seen order. A few are compared
// pairwise; past that a hash keeps long unions (T0|T1|...|Tn) linear. The
// hash is the display text's: equal types always have equal display texts,
// and a type computes its text once.
class DistinctTypes {
 public:
  void add(const Type& t) {
    if (index_.empty() && list_.size() < kScanLimit) {
      if (!contains_type(list_, t)) list_.push_back(t);
      return;
    }
    if (index_.empty()) {
      for (size_t i = 0; i < list_.size(); ++i) index_.emplace(hash(list_[i]), i);
    }
    const size_t h = hash(t);
    auto [first, last] = index_.equal_range(h);
    for (auto it = first; it != last; ++it)
      if (list_[it->second] == t) return;
    index_.emplace(h, list_.size());
    list_.push_back(t);
  }
  std::vector<Type> take() { return std::move(list_); }

 private:
  static constexpr size_t kScanLimit = 8;
  static size_t hash(const Type& t) { return std::hash<std::string_view>{}(t.to_string()) ^ size_t{t.error_set()}; }
  std::vector<Type> list_;
  std::unordered_multimap<size_t, size_t> index_;
};

}  // namespace

Type Type::union_of(std::span<const Type> types) {
  DistinctTypes distinct;
  for (const Type& t : types) {
    if (t.is_union()) {
      for (const auto& p : *t.fields()) distinct.add(p.type);
    } else {
      distinct.add(t);
    }
  }
  std::vector<Type> members = distinct.take();
  std::stable_sort(members.begin(), members.end(),
                   [](const Type& a, const Type& b) { return union_sort_key(a) < union_sort_key(b); });
  if (members.size() == 1) return members.front();
  std::vector<TypeParam> params;
  params.reserve(members.size());
  for (auto& m : members) params.emplace_back(std::move(m));
  return make(std::string(kUnion), std::move(params));
}

bool Type::union_is_supported() const {
  if (!is_union()) return true;
  size_t ordinary = 0;
  for (const auto& p : *fields())
    if (p.type.is_ordinary()) ++ordinary;
  return ordinary <= 1;
}

std::optional<Type> Type::join(const Type& a, const Type& b) {
  if (a == b) return a;
  // A declared table type takes a table's columns by name in any letter
  // case and order, so branches giving such types give one type.
  std::vector<Type> members = a.members();
  for (Type& m : b.members())
    if (std::none_of(members.begin(), members.end(), [&](const Type& kept) { return kept.is_alike(m); }))
      members.push_back(std::move(m));
  Type u = union_of(members);
  if (u.union_is_supported()) return u;
  return std::nullopt;
}

namespace {

template <class Keep>
std::optional<Type> union_of_kept(const Type& t, Keep keep) {
  std::vector<Type> kept;
  for (Type& m : t.members())
    if (keep(m)) kept.push_back(std::move(m));
  if (kept.empty()) return std::nullopt;
  return Type::union_of(kept);
}

}  // namespace

std::optional<Type> Type::without(const Type& removed) const {
  const std::vector<Type> gone = removed.members();
  return union_of_kept(*this, [&](const Type& m) { return !contains_type(gone, m); });
}

std::optional<Type> Type::without_errors() const {
  return union_of_kept(*this, [](const Type& m) { return !m.is_error(); });
}

std::optional<Type> Type::errors() const {
  return union_of_kept(*this, [](const Type& m) { return m.is_error(); });
}

// ---- Functions -------------------------------------------------------------

std::optional<std::pair<std::vector<Type>, Type>> Type::function_signature() const {
  if (name() != kFunction || !fields() || fields()->empty()) return std::nullopt;
  const auto& params = *fields();
  std::vector<Type> arguments;
  arguments.reserve(params.size() - 1);
  for (size_t i = 0; i + 1 < params.size(); ++i) arguments.push_back(params[i].type);
  return std::make_pair(std::move(arguments), params.back().type);
}

std::optional<std::string> Type::function_ref_name() const {
  if (name() != kFunctionRef || !fields() || fields()->empty()) return std::nullopt;
  return fields()->front().type.name();
}

// ---- Assignability ---------------------------------------------------------

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Column names match under the full Unicode default lower-case mapping.
bool same_lowercase(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b)) {
    return unicode::equal_ignoring_ascii_case(a, b);
  }
  return unicode::to_lower(a) == unicode::to_lower(b);
}

std::string_view label_or_empty(const TypeParam& p) { return p.label ? std::string_view(*p.label) : std::string_view(); }

// Each required column is found by name (any case), in any order, and must
// hold a type the required one accepts; extra actual columns are allowed
// only by an open schema.
bool accepts_table(const Type& expected, const Type& actual) {
  return pair_columns_by_name(expected, actual, true,
                              [](const TypeParam& w, const TypeParam& h) { return w.type.accepts(h.type); });
}

}  // namespace

const TypeParam* column_named(std::span<const TypeParam> columns, std::string_view name, size_t hint) {
  // Types made from one another name their columns alike, mostly in the
  // same order: the column at the same place is tried as it is first.
  if (hint < columns.size() && label_or_empty(columns[hint]) == name) return &columns[hint];
  for (const TypeParam& c : columns)
    if (same_lowercase(name, label_or_empty(c))) return &c;
  return nullptr;
}

bool is_struct_type(const Type& type) {
  static constexpr std::string_view kNotStructs[] = {Type::kUnion, Type::kFunction, Type::kFunctionRef,
                                                     Type::kTypeVar, Type::kTable, "column"};
  if (!type.fields() || type.error_set()) return false;
  if (std::find(std::begin(kNotStructs), std::end(kNotStructs), type.name()) != std::end(kNotStructs)) return false;
  const auto& fields = *type.fields();
  return std::all_of(fields.begin(), fields.end(), [](const TypeParam& f) { return f.label.has_value(); });
}

bool same_struct_shape(const Type& a, const Type& b) {
  if (a.name() != b.name() || !is_struct_type(a) || !is_struct_type(b)) return false;
  const auto& x = *a.fields();
  const auto& y = *b.fields();
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(), [](const TypeParam& p, const TypeParam& q) { return p.label == q.label; });
}

bool Type::matches(const Type& actual) const {
  if (node_ == actual.node_) return true;
  const Node& x = *node_;
  const Node& y = *actual.node_;
  if (x.error_set != y.error_set || x.fields.has_value() != y.fields.has_value() || x.name != y.name) return false;
  if (!x.fields) return true;
  const std::string_view name = x.name;
  if (name == kTable)
    return pair_columns_by_name(*this, actual, false,
                                [](const TypeParam& w, const TypeParam& h) { return w.type.matches(h.type); });
  const auto& want = *x.fields;
  const auto& have = *y.fields;
  if (want.size() != have.size()) return false;
  // A script cannot write a column's name into its type: column{int} is
  // any column of ints, and only its element type is compared.
  const bool any_column = name == "column" && want.size() == 1 && !want.front().label;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!any_column && want[i].label != have[i].label) return false;
    if (!want[i].type.same_node(have[i].type) && !want[i].type.matches(have[i].type)) return false;
  }
  return true;
}

bool Type::accepts(const Type& actual) const {
  if (matches(actual)) return true;
  if (name() == kTable && actual.name() == kTable && fields() && actual.fields()) return accepts_table(*this, actual);
  // A struct value's type comes from what its fields hold, so a struct with
  // an optional field may hold blank in one value and an int in the next:
  // the declared struct accepts both, field by field.
  if (same_struct_shape(*this, actual)) {
    const auto& want = *fields();
    const auto& have = *actual.fields();
    for (size_t i = 0; i < want.size(); ++i)
      if (!want[i].type.accepts(have[i].type)) return false;
    return true;
  }
  if (is_union()) {
    const std::vector<Type> expected = members();
    for (const Type& m : actual.members()) {
      if (!std::any_of(expected.begin(), expected.end(),
                       [&](const Type& e) { return e.matches(m) || (same_struct_shape(e, m) && e.accepts(m)); }))
        return false;
    }
    return true;
  }
  return false;
}

// ---- Display and debug texts -----------------------------------------------

namespace {

void append_joined(std::string& out, const std::vector<const std::string*>& parts, std::string_view sep) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += *parts[i];
  }
}

// The display text of the type; with `cut`, its names cut as shown() says.
std::string compute_display(const Type& t, bool cut) {
  const auto name = [cut](const std::string& text) {
    return cut && text.size() > kQuotedTextBytes ? message_text(text) : text;
  };
  // A part's text: its cached display, or made with its names cut.
  std::vector<std::string> cut_parts;
  const auto part = [&](const Type& p) -> const std::string& {
    if (!cut) return p.to_string();
    return cut_parts.emplace_back(p.shown());
  };
  if (cut) cut_parts.reserve(t.fields() ? t.fields()->size() : 0);
  const auto& fields = t.fields();
  if (fields && !fields->empty() && (t.name() == Type::kTypeVar)) return name(fields->front().type.name());
  if (fields && !fields->empty() && (t.name() == Type::kFunctionRef))
    return "function " + name(fields->front().type.name());
  if (t.name() == Type::kFunction && fields && !fields->empty()) {
    std::string out = "(";
    for (size_t i = 0; i + 1 < fields->size(); ++i) {
      if (i) out += ", ";
      out += part((*fields)[i].type);
    }
    out += ") -> ";
    out += part(fields->back().type);
    return out;
  }
  if (t.is_union()) {
    std::vector<const std::string*> ordinary;
    std::vector<const std::string*> errors;
    bool blank = false;
    for (const auto& p : *fields) {
      if (p.type.is_flat_blank())
        blank = true;
      else if (p.type.is_error())
        errors.push_back(&part(p.type));
      else
        ordinary.push_back(&part(p.type));
    }
    static const std::string kBlankText(Type::kBlank);
    // A lone ordinary member with blank reads as "T?"; otherwise blank is
    // listed like a member. Error types always come last.
    std::string optional_text;
    std::vector<const std::string*> parts;
    if (blank && ordinary.size() == 1) {
      optional_text = *ordinary.front() + "?";
      parts.push_back(&optional_text);
    } else {
      parts = ordinary;
      if (blank) parts.push_back(&kBlankText);
    }
    parts.insert(parts.end(), errors.begin(), errors.end());
    std::string out;
    append_joined(out, parts, " | ");
    return out;
  }
  if (!fields) return name(t.name());
  std::string out = name(t.name());
  out += '{';
  for (size_t i = 0; i < fields->size(); ++i) {
    if (i) out += ", ";
    const TypeParam& p = (*fields)[i];
    if (!p.label) {
      out += part(p.type);
    } else if (*p.label == Type::kOpenSchemaLabel) {
      out += Type::kOpenSchemaLabel;
    } else {
      out += name(*p.label);
      out += ": ";
      out += part(p.type);
    }
  }
  out += '}';
  return out;
}

}  // namespace

const std::string& Type::to_string() const {
  std::call_once(node_->display_once, [this] { node_->display = compute_display(*this, false); });
  return node_->display;
}

std::string Type::shown() const { return compute_display(*this, true); }

void Type::append_debug(std::string& out) const {
  out += "Type { name: ";
  append_debug_text(out, name());
  out += ", fields: ";
  if (!fields()) {
    out += "None";
  } else {
    out += "Some([";
    bool first = true;
    for (const TypeParam& p : *fields()) {
      if (!first) out += ", ";
      first = false;
      out += '(';
      if (p.label) {
        out += "Some(";
        append_debug_text(out, *p.label);
        out += ')';
      } else {
        out += "None";
      }
      out += ", ";
      p.type.append_debug(out);
      out += ')';
    }
    out += "])";
  }
  out += ", error_set: ";
  out += error_set() ? "true" : "false";
  out += " }";
}

std::string Type::debug_text() const {
  std::string out;
  append_debug(out);
  return out;
}

// ---- Equality and order ----------------------------------------------------

bool operator==(const Type& a, const Type& b) {
  if (a.node_ == b.node_) return true;
  const Type::Node& x = *a.node_;
  const Type::Node& y = *b.node_;
  if (x.error_set != y.error_set || x.name != y.name || x.fields.has_value() != y.fields.has_value()) return false;
  return !x.fields || *x.fields == *y.fields;
}

std::strong_ordering operator<=>(const Type& a, const Type& b) {
  if (a.node_ == b.node_) return std::strong_ordering::equal;
  if (auto c = a.name().compare(b.name()); c != 0) return c <=> 0;
  const auto& fa = a.fields();
  const auto& fb = b.fields();
  if (fa.has_value() != fb.has_value()) return fa.has_value() <=> fb.has_value();
  if (fa) {
    const size_t n = std::min(fa->size(), fb->size());
    for (size_t i = 0; i < n; ++i) {
      const TypeParam& p = (*fa)[i];
      const TypeParam& q = (*fb)[i];
      if (p.label.has_value() != q.label.has_value()) return p.label.has_value() <=> q.label.has_value();
      if (p.label)
        if (auto c = p.label->compare(*q.label); c != 0) return c <=> 0;
      if (auto c = p.type <=> q.type; c != 0) return c;
    }
    if (auto c = fa->size() <=> fb->size(); c != 0) return c;
  }
  return a.error_set() <=> b.error_set();
}

}  // namespace zelk::values
