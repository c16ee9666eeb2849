// The value key, the literal column readers and the type utilities.
#include "engine/functions/tables/verbs/table_helpers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using values::Kind;
using values::Type;
using values::Value;

namespace {

// Collects digits from the lowest up and reverses them at the end. The value is never negated,
// because the smallest 128-bit value has no positive counterpart: for -123 the remainders are -3,
// -2, -1, each negated on its own.
std::string i128_text(values::i128 v) {
  // The loop below would not run for zero and would leave the text empty.
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string digits;
  while (v != 0) {
    const int d = static_cast<int>(v % 10);
    digits.push_back(static_cast<char>('0' + (negative ? -d : d)));
    v /= 10;
  }
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

// The leading letter keeps kinds apart whose amounts print alike: int 3 gives "i3", while a
// decimal 3 gives "d3".
std::string value_key(const Value& value) {
  switch (value.kind()) {
    case Kind::Number:
      if (value.is_int()) return fmt::format("i{}", value.as_int());
      return fmt::format("d{}", value.as_decimal().normalize().to_string());
    case Kind::Duration: {
      const values::Duration d = value.as_duration();
      // The colon keeps the two numbers apart: 1 month and 23 ns is "u1:23", 12 months and 3 ns is
      // "u12:3", and without it both would read "u123".
      return fmt::format("u{}:{}", d.months, i128_text(d.nanos));
    }
    case Kind::Quantity: {
      const values::Quantity& q = value.as_quantity();
      return fmt::format("q{}{}", q.unit.debug_text(), q.value.normalize().to_string());
    }
    case Kind::Blank: return "b";
    default: return value.debug_text();
  }
}

// Filters the members and rebuilds the union from the rest, so a union of int, text and blank
// becomes one of int and text.
Type strip_blank(const Type& type) {
  if (!type.is_union()) return type;
  std::vector<Type> kept;
  for (Type& member : type.members())
    if (!member.is_flat_blank()) kept.push_back(std::move(member));
  return Type::union_of(kept);
}

// A position past the last column throws from at(). A position listed twice gives its key twice,
// so the result always lines up with positions.
std::vector<std::string> row_key(const values::Table& table, std::span<const size_t> positions, size_t row) {
  std::vector<std::string> key;
  key.reserve(positions.size());
  for (const size_t c : positions) key.push_back(value_key(table.columns.at(c).value_at(row)));
  return key;
}

// Eager and lazy bodies take different arguments, so each gets a wrapper of its own kind, and the
// function is still called the way it was registered.
FunctionSpec::AnyBody counting_cells(std::string_view name, FunctionSpec::AnyBody body) {
  // An owned string, because the wrapper outlives this call and the storage behind name may not.
  std::string maker = fmt::format("{}()", name);
  if (EagerFn* eager = std::get_if<EagerFn>(&body)) {
    return EagerFn([maker = std::move(maker), eager = std::move(*eager)](std::vector<Value>& args) {
      // Stands before the call so that it covers the whole body, and its scope ends with the body
      // whether that returns or throws.
      const CountedCells counted(maker);
      return eager(args);
    });
  }
  if (LazyFn* lazy = std::get_if<LazyFn>(&body)) {
    return LazyFn([maker = std::move(maker), lazy = std::move(*lazy)](std::span<const syntax::NodePtr> args,
                                                                       const Environment& env, EvaluateCallback evaluate,
                                                                       const RowMap* row) {
      const CountedCells counted(maker);
      return lazy(args, env, evaluate, row);
    });
  }
  return body;
}

// Here rows is the number of rows to be picked, not the table's own: droprow passes one less than
// the row count, to have the size checked before it builds anything. A table without columns gives
// 0.
values::ByteCount picked_bytes(const values::Table& table, values::ByteCount rows, bool missing) {
  values::ByteCount bytes = 0;
  for (const values::ColumnStore& column : table.columns) bytes += column.gathered_bytes(rows, missing);
  return bytes;
}

// The result runs parallel to names, and a repeated name repeats its position. With the schema id,
// Name, the names "NAME" and "ID" give 1 and 0.
std::vector<size_t> column_indices(const values::Table& table, std::span<const std::string> names) {
  std::vector<size_t> positions;
  positions.reserve(names.size());
  for (const std::string& name : names) {
    const auto found = std::find_if(table.schema.begin(), table.schema.end(),
                                    [&](const values::SchemaEntry& e) { return table_verbs::ascii_equal(e.first, name); });
    if (found == table.schema.end()) throw std::logic_error("column_indices: a name the check accepted is missing");
    positions.push_back(static_cast<size_t>(found - table.schema.begin()));
  }
  return positions;
}

// The view points into the literal held by the call's tree, so it must not be kept longer than
// that tree.
std::optional<std::string_view> literal_arg_text(const syntax::Call& call, size_t index) {
  if (index >= call.args.size()) return std::nullopt;
  const auto* literal = call.args[index]->get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

namespace {

// The pointer leads into columns and carries the spelling found there, not the caller's; null
// means no match.
const std::string* matching_column(std::span<const std::string> columns, std::string_view name) {
  for (const std::string& c : columns)
    if (table_verbs::ascii_equal(c, name)) return &c;
  return nullptr;
}

// Literalness is tested before the lookup, so a computed name is reported as not literal, not as a
// missing column. The parameter what only words that message.
std::string read_column(const syntax::Call& call, size_t index, std::span<const std::string> columns,
                        std::string_view what) {
  const auto text = literal_arg_text(call, index);
  if (!text) throw fail(call, fmt::format("{}'s {} must be literal text.", call.name, what));
  const std::string* column = matching_column(columns, *text);
  if (!column) throw table_verbs::no_such_column(call, *text);
  return *column;
}

}  // namespace

std::string literal_column_arg(const syntax::Call& call, size_t index, std::span<const std::string> columns) {
  return read_column(call, index, columns, "column name");
}

std::vector<std::string> literal_column_args(const syntax::Call& call, std::span<const std::string> columns) {
  std::vector<std::string> names;
  if (call.args.size() < 2) return names;
  // This branch always throws: with no columns nothing can match, so a text literal is reported as
  // a missing column and anything else as not literal.
  if (columns.empty()) {
    if (const auto text = literal_arg_text(call, 1)) throw table_verbs::no_such_column(call, *text);
    throw fail(call, fmt::format("{}'s column names must be literal text.", call.name));
  }
  for (size_t i = 1; i < call.args.size(); ++i) {
    std::string column = read_column(call, i, columns, "column names");
    // Both sides are already in the schema's spelling, so "ID" and "id" are caught as one column.
    // The message quotes the argument as it was written; its literal is present, since read_column
    // would have thrown otherwise.
    for (const std::string& seen : names)
      if (table_verbs::ascii_equal(seen, column))
        throw fail(call, fmt::format("{}() names {} twice.", call.name, values::debug_quoted(*literal_arg_text(call, i))));
    names.push_back(std::move(column));
  }
  return names;
}

std::vector<std::string> literal_names(const syntax::Call& call, size_t index, std::string_view label) {
  const auto refuse = [&] {
    return fail(call, fmt::format("{}()'s {} must be array() of literal text.", call.name, label));
  };
  // A missing argument becomes null here and gets the same error as one that is not a call.
  const syntax::Call* list = index < call.args.size() ? call.args[index]->get<syntax::Call>() : nullptr;
  if (!list || list->name != "array") throw refuse();
  std::vector<std::string> names;
  names.reserve(list->args.size());
  for (size_t i = 0; i < list->args.size(); ++i) {
    // Reads from the inner array() call, so i counts its elements. One element that is not a text
    // literal refuses the whole list, as in array("a", 1).
    const auto text = literal_arg_text(*list, i);
    if (!text) throw refuse();
    names.emplace_back(*text);
  }
  return names;
}

Type optional(const Type& type) { return Type::union_of({type, Type::flat("blank")}); }

// Unlabelled fields are skipped, so an index into the result need not match an index into the
// type's fields.
std::vector<std::pair<std::string, Type>> named_fields(const Type& type) {
  std::vector<std::pair<std::string, Type>> out;
  if (!type.fields()) return out;
  for (const values::TypeParam& f : *type.fields())
    if (f.label) out.emplace_back(*f.label, f.type);
  return out;
}

// Leaves out the open schema's marker, which named_fields does not test for, so the two lists
// should not be paired by index.
std::vector<std::string> field_names(const Type& type) {
  std::vector<std::string> out;
  if (!type.fields()) return out;
  for (const values::TypeParam& f : *type.fields())
    if (f.label && !values::is_open_schema_marker(f)) out.push_back(*f.label);
  return out;
}

// The marker counts wherever it stands among the fields; an empty list is not open.
bool is_open_schema(std::span<const values::TypeParam> fields) {
  return std::any_of(fields.begin(), fields.end(), values::is_open_schema_marker);
}

std::optional<Type> element_of(const Type& type) {
  // The order of the tests matters: fields() may be absent or empty, and front() below needs at
  // least one entry.
  if ((type.name() != "array" && type.name() != "column") || !type.fields() || type.fields()->empty())
    return std::nullopt;
  return type.fields()->front().type;
}

// The result can be shorter than the input, so its positions do not lead back to the values.
std::vector<std::string> text_values(std::span<const Value> values) {
  std::vector<std::string> out;
  for (const Value& v : values)
    if (v.is_text()) out.emplace_back(v.as_text());
  return out;
}

}  // namespace zelk::eval
