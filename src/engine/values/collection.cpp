// The checked constructors of arrays, matrices, columns and tables, the
// attachment of style rules to a table, and the snake case of column names.
#include "engine/values/collection.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

std::optional<Value> settle(const Value& value, const Type& want);

// Cells given the type `element`; none when one fits neither as it is nor
// settled.
std::optional<std::vector<Value>> settle_cells(std::span<const Value> cells, const Type& element) {
  std::vector<Value> settled;
  settled.reserve(cells.size());
  for (const Value& v : cells) {
    std::optional<Value> s = settled_as(v, element);
    if (!s) return std::nullopt;
    settled.push_back(std::move(*s));
  }
  return settled;
}

// An array given the element type `element`: each value as it is where the
// type accepts it, settled where that fits; none when a value fits neither.
// An empty array fits only when it knows no element type of its own.
std::optional<Value> settle_array(const Array& array, const Type& element) {
  if (array.values.empty()) {
    if (!array.element_type.is_flat_blank()) return std::nullopt;
    return Value::array(Array{{}, element});
  }
  auto settled = settle_cells(array.values, element);
  if (!settled) return std::nullopt;
  return Value::array(Array{std::move(*settled), element});
}

// A struct given the field types of the struct type `want` likewise.
std::optional<Value> settle_struct(const StructValue& value, const Type& want) {
  const std::vector<TypeParam>& fields = *want.fields();
  StructValue settled{value.type_name, {}};
  settled.fields.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, field] = value.fields[i];
    std::optional<Value> s = settled_as(field, fields[i].type);
    if (!s) return std::nullopt;
    settled.fields.emplace_back(name, std::move(*s));
  }
  return Value::struct_value(std::move(settled));
}

// A column given the element type of the column type `want`.
std::optional<Value> settle_column(const Column& column, const Type& want) {
  const Type& element = want.fields()->front().type;
  auto cells = settle_cells(column.values, element);
  if (!cells) return std::nullopt;
  return Value::column(Column{column.name, std::move(*cells), element});
}

// The table's columns that show an array knowing no element type, given
// the type `type_of_column` finds for their name (lower-cased) where one is
// found and their cells settle into it. A column whose cells do not fails
// the whole when `strict`, and is kept as it is otherwise.
template <class TypeOf>
std::optional<Table> settle_columns(const Table& table, TypeOf&& type_of_column, bool strict) {
  Table settled = table;
  for (size_t c = 0; c < table.schema.size(); ++c) {
    auto& [name, type] = settled.schema[c];
    if (!shows_untyped_array(type)) continue;
    const Type* want = type_of_column(unicode::to_lower(name));
    if (!want) continue;
    auto cells = settle_cells(table.columns[c].cells(), *want);
    if (!cells) {
      if (strict) return std::nullopt;
      continue;
    }
    type = *want;
    settled.columns[c] = ColumnStore(std::move(*cells));
  }
  return settled;
}

// The table's columns settled by name into those of the table type `want`.
std::optional<Value> settle_table(const Table& table, const Type& want) {
  auto settled = settle_columns(
      table,
      [&](const std::string& key) -> const Type* {
        for (const TypeParam& field : *want.fields())
          if (field.label && *field.label != Type::kOpenSchemaLabel && unicode::to_lower(*field.label) == key)
            return &field.type;
        return nullptr;
      },
      true);
  if (!settled) return std::nullopt;
  return Value::table(std::move(*settled));
}

bool is_column_type(const Type& type) {
  return type.name() == "column" && type.fields() && type.fields()->size() == 1;
}

// The value, which `want` does not accept as it is, made to fit it by
// giving its arrays that know no element type of their own the ones `want`
// has there; none when it does not fit even so. Each member of a union is
// tried in turn.
std::optional<Value> settle(const Value& value, const Type& want) {
  switch (value.kind()) {
    case Kind::Array:
    case Kind::Struct:
    case Kind::Column:
    case Kind::Table: break;
    default: return std::nullopt;
  }
  std::optional<Type> owned;
  const Type& actual = type_of(value, owned);
  for (const Type& member : want.members()) {
    if (value.is(Kind::Array)) {
      if (member.name() != "array" || !member.fields() || member.fields()->empty()) continue;
      if (auto s = settle_array(value.as_array(), member.fields()->front().type)) return s;
    } else if (value.is(Kind::Column)) {
      if (!is_column_type(member)) continue;
      if (auto s = settle_column(value.as_column(), member)) return s;
    } else if (value.is(Kind::Table)) {
      // Settled by name; it fits when the table type then takes it.
      if (!member.is_table()) continue;
      auto s = settle_table(value.as_table(), member);
      std::optional<Type> settled_owned;
      if (s && member.accepts(type_of(*s, settled_owned))) return s;
    } else if (same_struct_shape(member, actual)) {
      if (auto s = settle_struct(value.as_struct(), member)) return s;
    }
  }
  return std::nullopt;
}

// Fails on the first value the element type does not accept, after giving
// an array that knows no element type of its own the one it is put among.
// Consecutive values of one flat type share one cached type node, so a long
// column of scalars asks `accepts` once per run of a type rather than once
// per value, and never copies a type for it.
void check_elements(const Type& element_type, std::span<Value> values, const Type*& last_accepted) {
  for (Value& v : values) {
    const Type* flat = flat_type_of(v);
    if (flat && flat == last_accepted) continue;
    std::optional<Type> composite;
    const Type& actual = flat ? *flat : composite.emplace(type_of(v));
    if (element_type.accepts(actual)) {
      if (flat) last_accepted = flat;
      continue;
    }
    if (!flat) {
      if (std::optional<Value> settled = settle(v, element_type)) {
        v = std::move(*settled);
        continue;
      }
    }
    throw_error(fmt::format("Expected {}, got {}.", element_type.to_string(), actual.to_string()));
  }
}

void check_elements(const Type& element_type, std::span<Value> values) {
  const Type* last_accepted = nullptr;
  check_elements(element_type, values, last_accepted);
}

bool same_type(const Type& a, const Type& b) { return a.same_node(b) || a == b; }

// The one parameter of a type named `name`, or null.
const Type* element_of(const Type& type, std::string_view name) {
  const auto& fields = type.fields();
  if (type.name() != name || !fields || fields->size() != 1) return nullptr;
  return &fields->front().type;
}

// The member of `proved` that describes the value's kind: the type itself,
// or the one member of a union named like the value's kind (a struct's: its
// struct name); null when none or several do.
const Type* describing(const Value& value, const Type& proved) {
  std::string_view name;
  switch (value.kind()) {
    case Kind::Array: name = "array"; break;
    case Kind::Column: name = "column"; break;
    case Kind::Matrix: name = "matrix"; break;
    case Kind::Lazy: name = "lazy"; break;
    case Kind::Table: name = Type::kTable; break;
    case Kind::Struct: name = value.as_struct().type_name; break;
    default: return nullptr;
  }
  if (!proved.is_union()) return proved.name() == name ? &proved : nullptr;
  const Type* found = nullptr;
  for (const TypeParam& member : *proved.fields()) {
    if (member.type.name() != name) continue;
    if (found) return nullptr;
    found = &member.type;
  }
  return found;
}

bool same_label(const std::optional<std::string>& label, const std::string& name) {
  return label && label->size() == name.size() &&
         std::equal(name.begin(), name.end(), label->begin(),
                    [](char a, char b) { return unicode::ascii_lower(a) == unicode::ascii_lower(b); });
}

bool same_label(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a ? same_label(b, *a) : !b;
}

// A type whose values are decimals where they hold a number: decimal, or a
// union with decimal and without int (decimal?, decimal | error).
bool wants_decimal(const Type& type) {
  if (type.is_flat_named("decimal")) return !type.error_set();
  if (!type.is_union()) return false;
  bool decimal = false;
  for (const TypeParam& member : *type.fields()) {
    if (member.type.error_set()) continue;
    if (member.type.is_flat_named("int")) return false;
    decimal = decimal || member.type.is_flat_named("decimal");
  }
  return decimal;
}

// Whether values of `held`, which `proved` accepts, lay their tables'
// columns out in another order than `proved` names them (a table type takes
// its columns by name in any order), at any depth.
bool reorders(const Type& held, const Type& proved) {
  if (held.same_node(proved)) return false;
  const auto& have = held.fields();
  const auto& want = proved.fields();
  if (!have || !want) return false;
  if (proved.is_union()) {
    for (const TypeParam& member : *want)
      if (member.type.name() == held.name() && reorders(held, member.type)) return true;
    return false;
  }
  if (held.is_union()) {
    for (const TypeParam& member : *have)
      if (reorders(member.type, proved)) return true;
    return false;
  }
  if (held.name() != proved.name() || have->size() != want->size()) return false;
  const bool table = proved.name() == Type::kTable;
  for (size_t i = 0; i < want->size(); ++i) {
    if (table && !same_label((*want)[i].label, (*have)[i].label)) return true;
    if (reorders((*have)[i].type, (*want)[i].type)) return true;
  }
  return false;
}

// How the values of a collection whose element (or column) type is `held`
// come to be of `proved`: they are already; the collection only says so
// (it holds nothing, or `proved` takes what it holds as it is); each value
// adopts the type first (values of another layout: tables whose columns
// come in another order, ints where `proved` has decimals); or not at all.
enum class Fit : uint8_t { Same, Widen, Deep, No };

Fit fit_of(const Type& held, const Type& proved, bool empty) {
  if (same_type(held, proved)) return Fit::Same;
  if (empty) return Fit::Widen;
  if (proved.accepts(held)) return reorders(held, proved) ? Fit::Deep : Fit::Widen;
  return shows_inner_types(proved) || wants_decimal(proved) ? Fit::Deep : Fit::No;
}

bool adopt(Value& value, const Type& proved);

// Copies of the values, each given `element`; none unless all then fit it.
std::optional<std::vector<Value>> adopted_each(std::span<const Value> values, const Type& element) {
  std::vector<Value> out(values.begin(), values.end());
  for (Value& v : out) {
    adopt(v, element);
    std::optional<Type> owned;
    if (!element.accepts(type_of(v, owned))) return std::nullopt;
  }
  return out;
}

// An array's or column's values and element type given `element`.
template <class Collection, class Mutable>
bool adopt_elements(const Collection& held, const Type& element, Mutable&& mutable_collection) {
  switch (fit_of(held.element_type, element, held.values.empty())) {
    case Fit::Same:
    case Fit::No: return false;
    case Fit::Widen: mutable_collection().element_type = element; return true;
    case Fit::Deep: {
      auto values = adopted_each(held.values, element);
      if (!values) return false;
      auto& changed = mutable_collection();
      changed.values = std::move(*values);
      changed.element_type = element;
      return true;
    }
  }
  return false;
}

bool adopt_matrix(Value& value, const Type& element) {
  const Matrix& held = value.as_matrix();
  const bool empty = std::all_of(held.rows.begin(), held.rows.end(), [](const auto& row) { return row.empty(); });
  switch (fit_of(held.element_type, element, empty)) {
    case Fit::Same:
    case Fit::No: return false;
    case Fit::Widen: value.mutable_matrix().element_type = element; return true;
    case Fit::Deep: {
      std::vector<std::vector<Value>> rows;
      rows.reserve(held.rows.size());
      for (const auto& row : held.rows) {
        auto adopted = adopted_each(row, element);
        if (!adopted) return false;
        rows.push_back(std::move(*adopted));
      }
      Matrix& changed = value.mutable_matrix();
      changed.rows = std::move(rows);
      changed.element_type = element;
      return true;
    }
  }
  return false;
}

// The table's columns in the order of the labels of `fields`, which name
// each column once (in any letter case); false, the table unchanged, when
// they do not.
bool put_in_order(Value& value, const std::vector<TypeParam>& fields) {
  const std::vector<SchemaEntry>& schema = value.as_table().schema;
  std::vector<size_t> order;
  order.reserve(fields.size());
  for (const TypeParam& field : fields) {
    size_t found = schema.size();
    for (size_t c = 0; c < schema.size(); ++c) {
      if (!same_label(field.label, schema[c].first)) continue;
      if (found != schema.size()) return false;
      found = c;
    }
    if (found == schema.size() || std::find(order.begin(), order.end(), found) != order.end()) return false;
    order.push_back(found);
  }
  const Table& held = value.as_table();
  std::vector<SchemaEntry> reordered_schema;
  std::vector<ColumnStore> reordered_columns;
  reordered_schema.reserve(order.size());
  reordered_columns.reserve(order.size());
  for (size_t c : order) {
    reordered_schema.push_back(held.schema[c]);
    reordered_columns.push_back(held.columns[c]);
  }
  Table& table = value.mutable_table();
  table.schema = std::move(reordered_schema);
  table.columns = std::move(reordered_columns);
  return true;
}

// Column `c` of the table given the column type `column_type`; whether it
// changed.
[[gnu::always_inline]] inline bool adopt_column(Value& value, size_t c, const Type& column_type) {
  const Table& held = value.as_table();
  switch (fit_of(held.schema[c].second, column_type, held.row_count() == 0)) {
    case Fit::Same:
    case Fit::No: return false;
    case Fit::Widen: value.mutable_table().schema[c].second = column_type; return true;
    case Fit::Deep: {
      auto cells = adopted_each(held.columns[c].cells(), column_type);
      if (!cells) return false;
      Table& table = value.mutable_table();
      table.columns[c] = ColumnStore(std::move(*cells));
      table.schema[c].second = column_type;
      return true;
    }
  }
  return false;
}

// An open table type names some of a table's columns: those take their
// types by name, and the others, and the order, stay the table's own.
bool adopt_named_columns(Value& value, const std::vector<TypeParam>& fields) {
  bool changed = false;
  for (const TypeParam& field : fields) {
    if (is_open_schema_marker(field)) continue;
    const std::vector<SchemaEntry>& schema = value.as_table().schema;
    size_t found = schema.size();
    for (size_t c = 0; c < schema.size() && found == schema.size(); ++c)
      if (same_label(field.label, schema[c].first)) found = c;
    if (found != schema.size()) changed = adopt_column(value, found, field.type) || changed;
  }
  return changed;
}

// A table's column types given those of the table type `proved`, column by
// column, its columns first put in the order the type names them (a
// table type takes a table's columns by name, in any order, and whoever
// reads the table by that type reads its columns by position); a proved
// schema of other columns (a function's parameter) says nothing of this
// table.
bool adopt_schema(Value& value, const Type& proved) {
  const std::vector<TypeParam>& fields = *proved.fields();
  // The marker can only end a schema.
  if (!fields.empty() && is_open_schema_marker(fields.back())) return adopt_named_columns(value, fields);
  if (fields.size() != value.as_table().schema.size()) return false;
  const std::vector<SchemaEntry>& schema = value.as_table().schema;
  bool same = true;
  for (size_t c = 0; c < fields.size() && same; ++c)
    same = same_type(schema[c].second, fields[c].type) && same_label(fields[c].label, schema[c].first);
  if (same) return false;
  bool changed = false;
  for (size_t c = 0; c < fields.size(); ++c) {
    if (same_label(fields[c].label, value.as_table().schema[c].first)) continue;
    if (!put_in_order(value, fields)) return false;
    changed = true;
    break;
  }
  for (size_t c = 0; c < fields.size(); ++c) changed = adopt_column(value, c, fields[c].type) || changed;
  return changed;
}

// A struct's fields given the field types of its proved struct type.
bool adopt_fields(Value& value, const Type& proved) {
  const std::vector<TypeParam>& fields = *proved.fields();
  if (fields.size() != value.as_struct().fields.size()) return false;
  bool changed = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!shows_inner_types(fields[i].type) && !wants_decimal(fields[i].type)) continue;
    Value field = value.as_struct().fields[i].second;
    if (!adopt(field, fields[i].type)) continue;
    value.mutable_struct().fields[i].second = std::move(field);
    changed = true;
  }
  return changed;
}

// Whether `proved` is the collection type `name` of exactly the element
// type node the collection holds: the common case at a boundary (an
// array{int} parameter given an array of ints), told apart without the
// walk that would find it changes nothing.
bool holds_proved_element(const Type& held, const Type& proved, std::string_view name) {
  const auto& fields = proved.fields();
  return fields && fields->size() == 1 && fields->front().type.same_node(held) && proved.name() == name;
}

// adopt_proved_type, telling whether the value changed.
bool adopt(Value& value, const Type& proved) {
  if (value.is_int()) {
    if (!wants_decimal(proved)) return false;
    value = Value::decimal(Decimal::from_i64(value.as_int()));
    return true;
  }
  if (value.is(Kind::Array) && holds_proved_element(value.as_array().element_type, proved, "array")) return false;
  if (value.is(Kind::Column) && holds_proved_element(value.as_column().element_type, proved, "column")) return false;
  const Type* type = describing(value, proved);
  if (!type || !type->fields()) return false;
  switch (value.kind()) {
    case Kind::Array:
      if (const Type* element = element_of(*type, "array"))
        return adopt_elements(value.as_array(), *element, [&]() -> Array& { return value.mutable_array(); });
      return false;
    case Kind::Column:
      if (const Type* element = element_of(*type, "column"))
        return adopt_elements(value.as_column(), *element, [&]() -> Column& { return value.mutable_column(); });
      return false;
    case Kind::Matrix:
      if (const Type* element = element_of(*type, "matrix")) return adopt_matrix(value, *element);
      return false;
    case Kind::Lazy:
      if (const Type* element = element_of(*type, "lazy");
          element && fit_of(value.as_lazy().element_type, *element, false) == Fit::Widen) {
        value.mutable_lazy().element_type = *element;
        return true;
      }
      return false;
    case Kind::Table: return adopt_schema(value, *type);
    case Kind::Struct: return is_struct_type(*type) && adopt_fields(value, *type);
    default: return false;
  }
}

}  // namespace

void adopt_proved_type(Value& value, const Type& proved) { (void)adopt(value, proved); }

bool shows_inner_types(const Type& type) {
  const auto& fields = type.fields();
  if (!fields) return false;
  const std::string& name = type.name();
  if (name == "array" || name == "column" || name == "matrix" || name == "lazy" || name == Type::kTable) return true;
  if (name == Type::kFunction || name == Type::kFunctionRef || name == Type::kTypeVar) return false;
  return std::any_of(fields->begin(), fields->end(), [](const TypeParam& f) { return shows_inner_types(f.type); });
}

std::optional<Value> settled_as(const Value& value, const Type& want) {
  std::optional<Type> owned;
  if (want.accepts(type_of(value, owned))) return value;
  return settle(value, want);
}

bool shows_untyped_array(const Type& type) {
  const auto& fields = type.fields();
  if (!fields) return false;
  if (type.name() == "array" && !fields->empty() && fields->front().type.is_flat_blank()) return true;
  if (type.name() == Type::kTable || type.name() == "column" || type.name() == Type::kFunction) return false;
  return std::any_of(fields->begin(), fields->end(), [](const TypeParam& f) { return shows_untyped_array(f.type); });
}

bool holds_untyped_array(const Value& value) {
  switch (value.kind()) {
    case Kind::Array: {
      const Array& array = value.as_array();
      return array.element_type.is_flat_blank() || shows_untyped_array(array.element_type);
    }
    case Kind::Column: return shows_untyped_array(value.as_column().element_type);
    case Kind::Table: {
      const auto& schema = value.as_table().schema;
      return std::any_of(schema.begin(), schema.end(), [](const SchemaEntry& e) { return shows_untyped_array(e.second); });
    }
    case Kind::Struct: {
      const auto& fields = value.as_struct().fields;
      return std::any_of(fields.begin(), fields.end(), [](const auto& f) { return holds_untyped_array(f.second); });
    }
    default: return false;
  }
}

Table settled_columns(const Table& table, std::span<const SchemaEntry> schema) {
  return *settle_columns(
      table,
      [&](const std::string& key) -> const Type* {
        for (const auto& [name, type] : schema)
          if (!shows_untyped_array(type) && unicode::to_lower(name) == key) return &type;
        return nullptr;
      },
      false);
}

Value settled_into(Value value, const Type& declared) {
  if (!holds_untyped_array(value)) return value;
  std::optional<Value> settled = settled_as(value, declared);
  return settled ? std::move(*settled) : std::move(value);
}

Array Array::make(std::vector<Value> values, Type element_type) {
  check_elements(element_type, values);
  return Array{std::move(values), std::move(element_type)};
}

void Array::append(std::span<Value> more) {
  check_elements(element_type, more);
  values.insert(values.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

Column Column::make(std::string name, std::vector<Value> values, Type element_type) {
  check_elements(element_type, values);
  return Column{std::move(name), std::move(values), std::move(element_type)};
}

Matrix Matrix::make(Type element_type, std::vector<std::vector<Value>> rows) {
  // The shape is reported before any element is looked at.
  for (const auto& row : rows)
    if (row.size() != rows.front().size()) throw_error("All rows must have the same length.");
  const Type* last_accepted = nullptr;
  for (auto& row : rows) check_elements(element_type, row, last_accepted);
  return Matrix{std::move(element_type), std::move(rows)};
}

Table Table::make(std::vector<SchemaEntry> schema, std::vector<ColumnStore> columns) {
  for (const auto& column : columns)
    if (column.size() != columns.front().size()) throw_error("All columns must have the same length.");
  if (columns.size() != schema.size()) throw_error("Schema and columns must have the same length.");
  return Table{std::move(schema), std::move(columns), Rules{}};
}

size_t Table::held_bytes() const {
  size_t bytes = sizeof *this;
  for (const ColumnStore& column : columns) bytes += column.held_bytes();
  return bytes;
}

Table Table::with_rules(Table table, const Rules& rules) {
  table.rules = rules.for_schema(table.schema);
  return table;
}

std::string to_snake_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_other = true;  // the start counts as a run of other characters
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    bool alphanumeric;
    if (byte < 0x80) {
      alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
      if (alphanumeric) out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++at;
    } else {
      const unicode::Decoded d = unicode::decode(text, at);
      alphanumeric = unicode::is_alphanumeric(d.code_point);
      if (alphanumeric) unicode::append_lower(out, d.code_point);
      at += d.length;
    }
    if (!alphanumeric && !after_other) out += '_';
    after_other = !alphanumeric;
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace zelk::values
