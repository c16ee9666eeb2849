// The checked constructors of arrays, matrices, columns and tables, the
// attachment of style rules to a table, and the snake case of column names.
#include "engine/values/collection.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

// Fails on the first value the element type does not accept. Consecutive
// values of one flat type share one cached type node, so a long column of
// scalars asks `accepts` once per run of a type rather than once per value,
// and never copies a type for it.
void check_elements(const Type& element_type, std::span<const Value> values, const Type*& last_accepted) {
  for (const Value& v : values) {
    const Type* flat = flat_type_of(v);
    if (flat && flat == last_accepted) continue;
    if (!flat && is_untyped_empty_array(v) && element_type.name() == "array") continue;
    std::optional<Type> composite;
    const Type& actual = flat ? *flat : composite.emplace(type_of(v));
    if (!element_type.accepts(actual))
      throw_error(fmt::format("Expected {}, got {}.", element_type.to_string(), actual.to_string()));
    if (flat) last_accepted = flat;
  }
}

void check_elements(const Type& element_type, std::span<const Value> values) {
  const Type* last_accepted = nullptr;
  check_elements(element_type, values, last_accepted);
}

}  // namespace

bool is_untyped_empty_array(const Value& value) {
  if (!value.is(Kind::Array)) return false;
  const Array& array = value.as_array();
  return array.values.empty() && array.element_type.is_flat_blank();
}

Array Array::make(std::vector<Value> values, Type element_type) {
  check_elements(element_type, values);
  return Array{std::move(values), std::move(element_type)};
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
  for (const auto& row : rows) check_elements(element_type, row, last_accepted);
  return Matrix{std::move(element_type), std::move(rows)};
}

Table Table::make(std::vector<SchemaEntry> schema, std::vector<ColumnStore> columns) {
  for (const auto& column : columns)
    if (column.size() != columns.front().size()) throw_error("All columns must have the same length.");
  if (columns.size() != schema.size()) throw_error("Schema and columns must have the same length.");
  return Table{std::move(schema), std::move(columns), Rules{}};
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
