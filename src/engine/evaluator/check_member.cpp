// Checker rules for member nodes (`target::name`): module members, enum
// variants, fields of structs, errors, fractions and tables, text to a
// declared enum, column to array, and casts through the cast table. The
// steps are tried in order; the first that applies gives the type.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "engine/casts/cast_table.h"
#include "engine/evaluator/cast_syntax.h"
#include "engine/evaluator/enums.h"
#include "engine/evaluator/member_access.h"
#include "engine/functions/registry/helpers.h"
#include "engine/namespaces/namespaces.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::TypeParam;

namespace {

std::string_view phrase(const Type& type) { return values::label(type.to_string()); }

ExpressionError uppercase_advice(const MemberParts& m) {
  return ExpressionError(fmt::format("Cast targets must be uppercase: use '::{}' instead of '::{}'.",
                                     values::unicode::to_upper(m.raw_name), m.raw_name),
                         m.position);
}

// ns::member, read without a call.
Type check_module_member(const std::string& ns, const MemberParts& m, const FunctionTable& functions) {
  const std::string key = fmt::format("{}::{}", ns, m.raw_name);
  const FunctionSpec* entry = functions.find(key);
  if (!entry) throw no_such_member(ns, m.raw_name, functions, m.position);
  if (!entry->shape) {
    if (entry->signature) return *entry->signature;
    throw ExpressionError(fmt::format("{} is a function; call it as {}(...).", key, key), m.position);
  }
  if (const auto* constant = entry->shape->get<TypeShape::Constant>()) return constant->type();
  return Type::flat("type");
}

Type check_variant(const TypeReference& ref, const TypeShape::Enum& shape, const MemberParts& m) {
  if (std::find(shape.variants.begin(), shape.variants.end(), m.raw_name) != shape.variants.end())
    return enum_type(ref.entry.name, shape.error_set);
  throw ExpressionError(fmt::format("{} has no variant {}. Available: {}.", debug_quoted(ref.name),
                                    debug_quoted(m.raw_name), fmt::join(shape.variants, ", ")),
                        m.position);
}

// Text (or text?) to a declared enum; none when a value with fields should
// be looked at for a field of that name instead.
std::optional<Type> check_text_to_enum(const EnumEntry& e, const Type& target, const MemberParts& m) {
  const Type enumeration = enum_type(e.spec.name, false);
  if (target.is_flat_named("text")) return enumeration;
  if (target == Type::union_of({Type::flat("text"), Type::flat("blank")}))
    return Type::union_of({enumeration, Type::flat("blank")});
  if (target.fields()) return std::nullopt;
  const std::string_view example = e.shape.variants.empty() ? std::string_view() : e.shape.variants.front();
  throw ExpressionError(
      fmt::format("Only text casts to an enum, as in \"{}\"::{}; this is {}.", example, m.raw_name, phrase(target)),
      m.position);
}

// The first labelled parameter whose label, lower-cased, is the name.
const TypeParam* named_field(const Type& type, std::string_view name) {
  if (!type.fields()) return nullptr;
  for (const TypeParam& p : *type.fields())
    if (p.label && lower_name_equals(*p.label, name)) return &p;
  return nullptr;
}

// What a field-shaped name reads from the target's type.
enum class FieldOutcome { Found, TryColumnToArray, TryCast };

FieldOutcome check_field(const Type& target, const MemberParts& m, Type& result) {
  if (target.is_flat_named("fraction")) {
    if (m.name == "numerator" || m.name == "denominator") {
      result = Type::flat("int");
      return FieldOutcome::Found;
    }
    throw ExpressionError(fmt::format("A fraction has 'numerator' and 'denominator' fields, not {}.",
                                      debug_quoted(m.raw_name)),
                          m.position);
  }
  if (target.is_error()) {
    if (m.name == "message") {
      result = Type::flat("text");
      return FieldOutcome::Found;
    }
    throw ExpressionError(fmt::format("An error has only a 'message' field, not {}.", debug_quoted(m.raw_name)),
                          m.position);
  }
  if (!target.fields()) return FieldOutcome::TryColumnToArray;
  if (target.is_table()) {
    const TypeParam* column = named_field(target, m.name);
    if (!column) return FieldOutcome::TryCast;
    result = Type::column_of(*column->label, column->type);
    return FieldOutcome::Found;
  }
  const std::string& name = target.name();
  if (name == "column" || name == "matrix" || name == "array") return FieldOutcome::TryColumnToArray;
  const TypeParam* field = named_field(target, m.name);
  if (!field) return FieldOutcome::TryColumnToArray;
  result = field->type;
  return FieldOutcome::Found;
}

// " To cast text to the enum, write ::OrderStatus." when a plain enum's
// name, lower-cased, is the target without its underscores.
std::string enum_hint(std::string_view target, const FunctionTable& functions) {
  std::string squeezed(target);
  std::erase(squeezed, '_');
  const std::string* best = nullptr;
  for (const auto& [name, entry] : functions) {
    if (!entry->shape) continue;
    const auto* e = entry->shape->get<TypeShape::Enum>();
    if (!e || e->error_set || values::unicode::to_lower(name) != squeezed) continue;
    if (!best || name < *best) best = &name;  // a fixed choice whatever the table's order
  }
  return best ? fmt::format(" To cast text to the enum, write ::{}.", *best) : std::string();
}

Type check_cast(const Type& target, const MemberParts& m, const FunctionTable& functions) {
  const bool capitals = !is_field_shaped(m.raw_name);
  if (const FunctionSpec* entry = functions.find(target.name());
      entry && entry->shape && entry->shape->get<TypeShape::Enum>()) {
    if (!capitals) throw uppercase_advice(m);
    if (m.name == "text") return Type::flat("text");
    if (m.name == "int") return Type::flat("int");
    throw ExpressionError(fmt::format("Cannot cast {} to {}.", phrase(target), m.raw_name), m.position);
  }
  if (const ops::CastRule* rule = ops::find_cast(target.to_string(), m.name)) {
    if (!capitals) throw uppercase_advice(m);
    return rule->result;
  }
  throw ExpressionError(
      fmt::format("Cannot cast {} to {}.{}", phrase(target), m.name, enum_hint(m.name, functions)), m.position);
}

// A literal of the type to write in a blank's stead; none for a type
// without one.
std::optional<std::string_view> default_literal(const Type& type) {
  if (type.is_flat_named("text")) return "\"\"";
  if (type.is_flat_named("int")) return "0";
  if (type.is_flat_named("decimal")) return "0.0";
  if (type.is_flat_named("boolean")) return "false";
  return std::nullopt;
}

// An interpolated "${...}" whose value may be blank has no text to write
// when it is: said so, with how to write a default, in place of the cast's
// refusal. Returns when the refusal is about something else.
void refuse_blank_interpolation(const Node::Member& member, const CheckScope& scope) {
  const Type value = check_types(*member.target, scope);
  const std::vector<Type> members = value.members();
  if (!value.is_union() || std::none_of(members.begin(), members.end(), [](const Type& t) { return t.is_flat_blank(); }))
    return;
  const std::optional<Type> rest = value.without(Type::flat(Type::kBlank));
  if (!rest || !rest->is_ordinary() || rest->is_union()) return;
  try {
    (void)check_cast(*rest, MemberParts::of(member), scope.functions);
  } catch (const ExpressionError&) {
    return;  // no text even when it is not blank
  }
  const std::string_view written = member.interpolated;
  if (const std::optional<std::string_view> literal = default_literal(*rest)) {
    throw ExpressionError(fmt::format("The value of '${{{}}}' may be blank ({}); give it a default, e.g. "
                                      "coalesce({}, {}).",
                                      written, value.to_string(), written, *literal),
                          member.position);
  }
  throw ExpressionError(fmt::format("The value of '${{{}}}' may be blank ({}); give it a default of type {} with "
                                    "coalesce().",
                                    written, value.to_string(), rest->to_string()),
                        member.position);
}

}  // namespace

Type check_member_parts(const MemberParts& m, const CheckScope& scope) {
  if (auto ns = namespace_of(m.target, scope.functions)) return check_module_member(*ns, m, scope.functions);
  if (auto ref = type_reference(m.target, scope.functions)) {
    if (const auto* shape = ref->entry.shape->get<TypeShape::Enum>()) return check_variant(*ref, *shape, m);
  }

  const Type target = check_types(m.target, scope);

  if (target.name() == "duration" && (m.name == "int" || m.name == "decimal") && !is_duration_unit_cast(m.target)) {
    throw ExpressionError::with_category(
        fmt::format("Say which unit to count in, e.g. ::HOUR::{}, or divide by a unit duration (d / 1h).",
                    m.raw_name),
        ErrorCategory::Cast, m.position);
  }
  if (auto e = declared_enum(m.raw_name, scope.functions)) {
    if (auto type = check_text_to_enum(*e, target, m)) return *type;
  }

  if (is_field_shaped(m.raw_name)) {
    Type field;
    switch (check_field(target, m, field)) {
      case FieldOutcome::Found: return field;
      case FieldOutcome::TryColumnToArray: break;
      case FieldOutcome::TryCast: return check_cast(target, m, scope.functions);
    }
  }
  if (target.name() == "column" && m.name == "array" && target.fields() && target.fields()->size() == 1)
    return Type::array_of(target.fields()->front().type);
  return check_cast(target, m, scope.functions);
}

Type check_member(const Node::Member& member, const CheckScope& scope) {
  if (member.interpolated.empty()) return check_member_parts(MemberParts::of(member), scope);
  try {
    return check_member_parts(MemberParts::of(member), scope);
  } catch (const ExpressionError&) {
    refuse_blank_interpolation(member, scope);
    throw;
  }
}

}  // namespace zelk::eval
