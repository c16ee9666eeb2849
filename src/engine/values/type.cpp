// Type nodes, the flat-type cache, unions and their removals, assignability,
// display and debug texts, equality and order.
#include "engine/values/type.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "engine/values/limits.h"
#include "engine/values/text_sink.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::values {

namespace {
// A length not worked out yet; lengths past it are counted as the longest.
constexpr size_t kUnknownLength = SIZE_MAX;
constexpr size_t kLongestLength = SIZE_MAX - 1;
}  // namespace

struct Type::Node {
  std::string name;
  std::optional<std::vector<TypeParam>> fields;
  bool error_set = false;
  // The alias a script declared this type as, or "".
  std::string alias;
  // The display text, computed on first use by whichever thread gets there.
  mutable std::once_flag display_once;
  mutable std::string display;
  // The lengths of the whole display text and of the whole shown text,
  // worked out on first use: any thread that gets there first stores the
  // same number.
  mutable std::atomic<size_t> display_length{kUnknownLength};
  mutable std::atomic<size_t> shown_length{kUnknownLength};
  // Whether a type variable stands anywhere in it: 0 not worked out yet,
  // 1 no, 2 yes.
  mutable std::atomic<uint8_t> type_var{0};

  Node(std::string n, std::optional<std::vector<TypeParam>> f, bool e, std::string a = {})
      : name(std::move(n)), fields(std::move(f)), error_set(e), alias(std::move(a)) {}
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

Type Type::aliased(std::string name) const {
  if (!fields()) return *this;
  return Type(std::make_shared<const Node>(this->name(), fields(), error_set(), std::move(name)));
}

const std::string& Type::alias() const { return node_->alias; }

const std::string& Type::name() const { return node_->name; }
const std::optional<std::vector<TypeParam>>& Type::fields() const { return node_->fields; }
bool Type::error_set() const { return node_->error_set; }

bool Type::names_type_var() const {
  uint8_t known = node_->type_var.load(std::memory_order_relaxed);
  if (known == 0) {
    bool named = name() == kTypeVar;
    if (!named && fields())
      named = std::any_of(fields()->begin(), fields()->end(), [](const TypeParam& p) { return p.type.names_type_var(); });
    known = named ? 2 : 1;
    node_->type_var.store(known, std::memory_order_relaxed);
  }
  return known == 2;
}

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

size_t longer(size_t a, size_t b) { return a > kLongestLength - b ? kLongestLength : a + b; }

// A name (a type's, a column's) as the text shows it: whole, or with
// `cut_names` cut past kQuotedTextBytes as messages cut a name.
size_t name_length(std::string_view text, bool cut_names) {
  return cut_names && text.size() > kQuotedTextBytes ? message_text(text).size() : text.size();
}

void write_name(TextSink& sink, std::string_view text, bool cut_names) {
  if (cut_names && text.size() > kQuotedTextBytes)
    sink.append(message_text(text));
  else
    sink.append(text);
}

// Types that the display writes differently from a plain name{params}.
bool shows_first_name(const Type& t) {
  return (t.name() == Type::kTypeVar || t.name() == Type::kFunctionRef) && t.fields() && !t.fields()->empty();
}
bool shows_as_function(const Type& t) { return t.name() == Type::kFunction && t.fields() && !t.fields()->empty(); }

// The length of the whole text (display or shown), each node's worked out
// once: a type of shared nodes is measured in the time of its nodes, not
// of its text.
size_t text_length(const Type& t, bool cut_names);

size_t measure(const Type& t, bool cut_names) {
  const auto& fields = t.fields();
  const auto part = [cut_names](const Type& p) { return text_length(p, cut_names); };
  if (shows_first_name(t)) {
    const size_t name = name_length(fields->front().type.name(), cut_names);
    return t.name() == Type::kTypeVar ? name : longer(name, 9);  // "function "
  }
  if (shows_as_function(t)) {
    size_t n = 6;  // "(" and ") -> "
    for (size_t i = 0; i + 1 < fields->size(); ++i) n = longer(n, longer(part((*fields)[i].type), i ? 2 : 0));
    return longer(n, part(fields->back().type));
  }
  if (t.is_union()) {
    size_t n = 0, parts = 0, ordinary = 0;
    bool blank = false;
    for (const auto& p : *fields) {
      if (p.type.is_flat_blank()) {
        blank = true;
        continue;
      }
      if (!p.type.is_error()) ++ordinary;
      n = longer(n, part(p.type));
      ++parts;
    }
    if (blank && ordinary == 1) {
      n = longer(n, 1);  // "?"
    } else if (blank) {
      n = longer(n, Type::kBlank.size());
      ++parts;
    }
    return parts ? longer(n, 3 * (parts - 1)) : n;  // " | "
  }
  size_t n = name_length(t.name(), cut_names);
  if (!fields) return n;
  n = longer(n, 2);  // "{" and "}"
  for (size_t i = 0; i < fields->size(); ++i) {
    const TypeParam& p = (*fields)[i];
    if (i) n = longer(n, 2);  // ", "
    if (!p.label)
      n = longer(n, part(p.type));
    else if (*p.label == Type::kOpenSchemaLabel)
      n = longer(n, Type::kOpenSchemaLabel.size());
    else
      n = longer(n, longer(name_length(*p.label, cut_names) + 2, part(p.type)));  // ": "
  }
  return n;
}

}  // namespace

namespace {

size_t measured(const Type& t, std::atomic<size_t>& memo, bool cut_names) {
  size_t n = memo.load(std::memory_order_relaxed);
  if (n == kUnknownLength) {
    n = measure(t, cut_names);
    memo.store(n, std::memory_order_relaxed);
  }
  return n;
}

}  // namespace

size_t Type::display_length() const { return measured(*this, node_->display_length, false); }
size_t Type::shown_length() const { return measured(*this, node_->shown_length, true); }

namespace {

size_t text_length(const Type& t, bool cut_names) { return cut_names ? t.shown_length() : t.display_length(); }

// How a text of a type is written: its names whole or cut, and whether a
// part declared as an alias that does not fit is shown by the alias's name.
struct TextRules {
  bool cut_names;
  bool alias_names;
};

// The text by the display rules, each part by `part`, stopping once the
// sink is full.
template <class Part>
void write_parts(TextSink& sink, const Type& t, bool cut_names, Part&& part) {
  const auto& fields = t.fields();
  if (shows_first_name(t)) {
    if (t.name() == Type::kFunctionRef) sink.append("function ");
    write_name(sink, fields->front().type.name(), cut_names);
    return;
  }
  if (shows_as_function(t)) {
    sink.append('(');
    for (size_t i = 0; i + 1 < fields->size() && !sink.full(); ++i) {
      if (i) sink.append(", ");
      part((*fields)[i].type);
    }
    sink.append(") -> ");
    part(fields->back().type);
    return;
  }
  if (t.is_union()) {
    // A lone ordinary member with blank reads as "T?"; otherwise blank is
    // listed like a member. Error types always come last.
    size_t ordinary = 0;
    bool blank = false;
    for (const auto& p : *fields) {
      if (p.type.is_flat_blank())
        blank = true;
      else if (!p.type.is_error())
        ++ordinary;
    }
    bool first = true;
    const auto next = [&] {
      if (!first) sink.append(" | ");
      first = false;
    };
    for (const auto& p : *fields) {
      if (sink.full()) return;
      if (!p.type.is_ordinary()) continue;
      next();
      part(p.type);
      if (blank && ordinary == 1) sink.append('?');
    }
    if (blank && ordinary != 1) {
      next();
      sink.append(Type::kBlank);
    }
    for (const auto& p : *fields) {
      if (sink.full()) return;
      if (!p.type.is_error()) continue;
      next();
      part(p.type);
    }
    return;
  }
  write_name(sink, t.name(), cut_names);
  if (!fields) return;
  sink.append('{');
  for (size_t i = 0; i < fields->size() && !sink.full(); ++i) {
    if (i) sink.append(", ");
    const TypeParam& p = (*fields)[i];
    if (!p.label) {
      part(p.type);
    } else if (*p.label == Type::kOpenSchemaLabel) {
      sink.append(Type::kOpenSchemaLabel);
    } else {
      write_name(sink, *p.label, cut_names);
      sink.append(": ");
      part(p.type);
    }
  }
  sink.append('}');
}

// The whole text, which fits: a display text short enough to be kept
// whole is the node's own.
void write_whole(TextSink& sink, const Type& t, bool cut_names) {
  if (!cut_names && t.display_length() <= kTypeTextBytes) {
    sink.append(t.to_string());
    return;
  }
  write_parts(sink, t, cut_names, [&](const Type& p) { write_whole(sink, p, cut_names); });
}

void write_text(TextSink& sink, const Type& t, TextRules rules, bool is_part) {
  if (sink.full()) return;
  if (text_length(t, rules.cut_names) <= sink.left()) {
    write_whole(sink, t, rules.cut_names);
    return;
  }
  if (is_part && rules.alias_names && !t.alias().empty()) {
    sink.append(t.alias());
    return;
  }
  write_parts(sink, t, rules.cut_names, [&](const Type& p) { write_text(sink, p, rules, true); });
}

// The whole display text, its parts' own texts joined.
std::string compute_display(const Type& t) {
  std::string out;
  out.reserve(t.display_length());
  {
    TextSink sink(out, SIZE_MAX);
    write_parts(sink, t, false, [&](const Type& p) { sink.append(p.to_string()); });
  }
  return out;
}

}  // namespace

const std::string& Type::to_string() const {
  std::call_once(node_->display_once, [this] {
    if (display_length() <= kTypeTextBytes) {
      node_->display = compute_display(*this);
      return;
    }
    TextSink sink(node_->display, kTypeTextBytes);
    write_text(sink, *this, {false, false}, false);
  });
  return node_->display;
}

void Type::write_display(TextSink& sink) const { write_text(sink, *this, {false, true}, false); }

void Type::write_shown(TextSink& sink) const { write_text(sink, *this, {true, true}, false); }

std::string Type::shown(size_t room) const {
  std::string out;
  {
    TextSink sink(out, room);
    write_shown(sink);
  }
  return out;
}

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
