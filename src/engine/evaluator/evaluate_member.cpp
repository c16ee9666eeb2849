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
#include "engine/runtime/handed_variables.h"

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
  if (const auto* constant = entry->shape->get<TypeShape::Constant>()) return constant->read();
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
        if (lower_name_equals(name, m.name))
          return Value::column(values::Column::make(name, table.columns[i].cells_copy(), type));
      }
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// A member site's memo, under the generation of the function table it was
// bound with. `first` holds flags: whether the member reads the evaluated
// target's value straight away (the target is no module and no enum, and
// no plain enum is named like the member), which depends on that table
// alone, and whether the name is field-shaped. `second` and `third` keep
// the cast row last found at the site and the scalar type it was found
// for. Each scalar type is one object for the whole process, so its
// address names it: a value of another type at the same site looks its
// row up again.
constexpr uint64_t kReadsValue = 1;
constexpr uint64_t kFieldShaped = 2;

struct MemberSite {
  const syntax::SiteCache& cache;
  syntax::SiteCache::Entry memo;
};

bool reads_value(const MemberParts& m, const FunctionTable& functions) {
  if (namespace_of(m.target, functions)) return false;
  if (auto ref = type_reference(m.target, functions); ref && ref->entry.shape->get<TypeShape::Enum>()) return false;
  return !declared_enum(m.raw_name, functions);
}

const ops::CastRule* cast_rule(const Type& source, const MemberParts& m, MemberSite* site) {
  if (!site) return ops::find_cast(source.to_string(), m.name);
  const auto source_key = reinterpret_cast<uint64_t>(&source);
  if (site->memo.second == source_key) return reinterpret_cast<const ops::CastRule*>(site->memo.third);
  const ops::CastRule* rule = ops::find_cast(source.to_string(), m.name);
  if (rule) {
    site->memo.second = source_key;
    site->memo.third = reinterpret_cast<uint64_t>(rule);
    site->cache.write(site->memo);
  }
  return rule;
}

Value cast(const Value& value, const MemberParts& m, MemberSite* site) {
  std::optional<Type> owned;
  const Type& type = values::type_of(value, owned);
  // A type built for this value alone has no lasting address to be kept by.
  if (owned) site = nullptr;
  const ops::CastRule* rule = cast_rule(type, m, site);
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

// The steps after text to a declared enum: fields, enum ordinals and names,
// column to array, then the cast table.
Value member_of_value(const Value& value, const MemberParts& m, bool field_shaped, MemberSite* site) {
  if (field_shaped) {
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
  return cast(value, m, site);
}

}  // namespace

Value* field_held_alone(Value& holder, std::string_view field) {
  if (!holder.is(Kind::Struct) || !holder.held_alone()) return nullptr;
  // Held alone, the struct is changed where it is: nothing else sees it.
  for (auto& [name, value] : holder.mutable_struct().fields)
    if (lower_name_equals(name, field)) return &value;
  return nullptr;
}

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
  return member_of_value(value, m, is_field_shaped(m.raw_name), nullptr);
}

Value evaluate_member(const Node::Member& member, const Environment& env, const RowMap* row,
                      const syntax::SiteCache& site) {
  const MemberParts m = MemberParts::of(member);
  const uint64_t generation = env.functions.generation();
  MemberSite bound{site, {}};
  if (!site.read(generation, bound.memo)) {
    const uint64_t flags =
        (reads_value(m, env.functions) ? kReadsValue : 0) | (is_field_shaped(m.raw_name) ? kFieldShaped : 0);
    bound.memo = {generation, flags, 0, 0};
    site.write(bound.memo);
  }
  if (!(bound.memo.first & kReadsValue)) return evaluate_member_parts(m, env, row);
  // A field handed over to this read is taken out of its struct, which
  // the cell or variable holds alone (RowMap::hand_over_fields,
  // HandedVariables::add_field), rather than copied.
  if (HandedVariables::fields_handed_over() && (bound.memo.first & kFieldShaped)) [[unlikely]] {
    if (Value* holder = handed_field_holder(m.target, m.name, env, row))
      if (Value* field = field_held_alone(*holder, m.name)) return std::move(*field);
  }
  return member_of_value(evaluate_node(m.target, env, row), m, bound.memo.first & kFieldShaped, &bound);
}

}  // namespace zelk::eval
