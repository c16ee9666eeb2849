// Evaluator rules for member nodes (`target::name`), the run-time twin of
// check_member: module members, enum variants, text to a declared enum,
// fields, enum ordinals and names, column to array, and casts through the
// cast table. The checker has already refused what cannot work (lower-case
// cast names, durations cast without a unit, unknown fields).
#include <optional>

#include <fmt/format.h>

#include "engine/casts/cast_table.h"
#include "engine/evaluator/cast_syntax.h"
#include "engine/evaluator/enums.h"
#include "engine/evaluator/member_access.h"
#include "engine/functions/registry/shapes.h"
#include "engine/namespaces/namespaces.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::Kind;

namespace {

// ns::member read as a value: a function value, a constant, or a type.
Value module_member(const std::string& ns, const MemberParts& m, const FunctionTable& functions) {
  const std::string key = fmt::format("{}::{}", ns, m.raw_name);
  FunctionSpecRef entry = functions.get(key);
  if (!entry) throw no_such_member(ns, m.raw_name, functions, m.position);
  if (!entry->shape) {
    if (entry->signature) return Value::function(values::FunctionValue{*entry->signature, entry});
    throw ExpressionError(fmt::format("{} is a function; call it as {}(...).", key, key), m.position);
  }
  if (const auto* constant = entry->shape->get<TypeShape::Constant>()) return constant->value;
  return Value::type(type_from_shape(entry->name, *entry->shape));
}

Value variant(const TypeReference& ref, const TypeShape::Enum& shape, const MemberParts& m) {
  for (size_t i = 0; i < shape.variants.size(); ++i) {
    if (shape.variants[i] == m.raw_name) {
      return Value::enum_value(
          values::EnumValue{ref.entry.name, shape.variants[i], static_cast<uint64_t>(i), shape.error_set});
    }
  }
  throw ExpressionError(fmt::format("{} has no variant {}.", debug_quoted(ref.name), debug_quoted(m.raw_name)),
                        m.position);
}

// A field that a field-shaped name reads, or none to go on with the other
// members.
std::optional<Value> field(const Value& value, const MemberParts& m) {
  switch (value.kind()) {
    case Kind::Fraction: {
      const values::Fraction f = value.as_fraction();
      return Value::integer(m.name == "numerator" ? f.numerator : f.denominator);
    }
    case Kind::Enum: {
      const values::EnumValue& e = value.as_enum();
      if (e.error_set && m.name == "message") return Value::text(fmt::format("{}::{}", e.type_name, e.variant));
      return std::nullopt;
    }
    case Kind::Struct:
      for (const auto& [name, field_value] : value.as_struct().fields)
        if (lower_name_equals(name, m.name)) return field_value;
      return std::nullopt;
    case Kind::Table: {
      const values::Table& table = value.as_table();
      for (size_t i = 0; i < table.schema.size(); ++i) {
        const auto& [name, type] = table.schema[i];
        if (lower_name_equals(name, m.name)) return Value::column(values::Column::make(name, table.columns[i], type));
      }
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

Value cast(const Value& value, const MemberParts& m) {
  const Type type = values::type_of(value);
  const ops::CastRule* rule = ops::find_cast(type.to_string(), m.name);
  if (!rule) {
    throw ExpressionError(fmt::format("Cannot cast {} to {}.", type.to_string(), m.name), m.position);
  }
  try {
    return (*rule->converter)(value);
  } catch (ExpressionError& e) {
    e.at_if_unset(m.position).category_if_unset(ErrorCategory::Cast);
    throw;
  }
}

}  // namespace

Value evaluate_member_parts(const MemberParts& m, const Environment& env, const RowMap* row) {
  if (auto ns = namespace_of(m.target, env.functions)) return module_member(*ns, m, env.functions);
  if (auto ref = type_reference(m.target, env.functions)) {
    if (const auto* shape = ref->entry.shape->get<TypeShape::Enum>()) return variant(*ref, *shape, m);
  }

  const Value value = evaluate_node(m.target, env, row);

  if (auto e = declared_enum(m.raw_name, env.functions)) {
    if (value.is(Kind::Blank)) return value;
    if (value.is_text()) return text_to_enum(value.as_text(), *e, m.position);
  }
  if (is_field_shaped(m.raw_name)) {
    if (auto found = field(value, m)) return std::move(*found);
  }
  if (value.is(Kind::Enum)) {
    // The variant's name also for an error-set variant, as its check allows.
    const values::EnumValue& e = value.as_enum();
    if (m.name == "int") return Value::integer(static_cast<int64_t>(e.ordinal));
    if (m.name == "text") return Value::text(e.variant);
  }
  if (value.is(Kind::Column) && m.name == "array") {
    const values::Column& column = value.as_column();
    return Value::array(values::Array{column.values, column.element_type});
  }
  return cast(value, m);
}

Value evaluate_member(const Node::Member& member, const Environment& env, const RowMap* row) {
  return evaluate_member_parts(MemberParts::of(member), env, row);
}

}  // namespace zelk::eval
