// The cast call form and the predicates that tell casts, fields, variants
// and module members apart.
#include "engine/evaluator/cast_syntax.h"

#include <fmt/format.h>

#include "engine/casts/cast_table.h"
#include "engine/evaluator/member_access.h"
#include "engine/functions/registry/helpers.h"
#include "engine/namespaces/namespaces.h"
#include "engine/values/duration.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

namespace {

constexpr std::string_view kUsage = "cast() takes a value and a type, e.g. cast(x, DECIMAL) or cast(1, T).";

// The target's name when the call has a value and a bare name; otherwise the
// usage error at the call.
const std::string& cast_target(const syntax::Call& call) {
  if (call.args.size() == 2) {
    if (const auto* name = call.args[1]->get<Node::Name>()) return name->name;
  }
  throw ExpressionError(std::string(kUsage), call.position);
}

// Whether a type variable takes values of the source type: the source is
// one of the types it accepts (`where T accepts int`), or the variable
// itself. The accepted types are the parameters of its third parameter.
bool type_variable_accepts(const Type& variable, const Type& source) {
  if (source == variable) return true;
  const auto& params = variable.fields();
  if (!params || params->size() < 3) return false;
  const auto& accepted = (*params)[2].type.fields();
  if (!accepted) return false;
  for (const values::TypeParam& a : *accepted)
    if (a.type == source) return true;
  return false;
}

}  // namespace

bool is_field_shaped(std::string_view name) {
  // Member names are mostly ASCII and are tested once per row inside row
  // expressions: answer those without building the upper-case text.
  bool ascii = true;
  bool lower = false;
  for (char c : name) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    lower = lower || (c >= 'a' && c <= 'z');
  }
  if (ascii) return lower;
  return values::unicode::to_upper(name) != name;
}

bool is_duration_unit_cast(const Node& node) {
  const auto* member = node.get<Node::Member>();
  return member && !is_field_shaped(member->raw_name) &&
         values::duration_unit_from_cast_name(member->name).has_value();
}

std::optional<TypeReference> type_reference(const Node& node, const FunctionTable& functions) {
  std::string name;
  if (const auto* plain = node.get<Node::Name>()) {
    name = plain->name;
  } else if (const auto* member = node.get<Node::Member>()) {
    auto ns = namespace_of(*member->target, functions);
    if (!ns) return std::nullopt;
    name = fmt::format("{}::{}", *ns, member->raw_name);
  } else {
    return std::nullopt;
  }
  const FunctionSpec* entry = functions.find(name);
  if (!entry || !entry->shape) return std::nullopt;
  if (!entry->shape->get<TypeShape::Struct>() && !entry->shape->get<TypeShape::Enum>()) return std::nullopt;
  return TypeReference{std::move(name), *entry};
}

syntax::NodePtr as_builtin_cast(const syntax::Call& call, std::string_view target) {
  return syntax::make_node(
      Node::Member{call.args.front(), values::unicode::to_lower(target), std::string(target), call.position, {}});
}

Type check_cast_call(const syntax::Call& call, const CheckScope& scope) {
  const std::string& target = cast_target(call);
  if (const FunctionSpec* entry = scope.functions.find(target); entry && entry->shape) {
    if (const auto* variable = entry->shape->get<TypeShape::TypeVariable>()) {
      const Type source = check_types(*call.args[0], scope);
      if (type_variable_accepts(variable->type, source)) return variable->type;
      const std::string& s = source.to_string();
      throw ExpressionError(fmt::format("cast(…, {}) from {} needs 'where {} accepts {}'.", target, s, target, s),
                            call.position);
    }
  }
  if (!is_field_shaped(target)) {
    const std::string lower = values::unicode::to_lower(target);
    return check_member_parts(MemberParts{*call.args[0], lower, target, call.position}, scope);
  }
  throw ExpressionError(fmt::format("cast()'s target {} isn't a type variable or a built-in cast target (like "
                                    "DECIMAL).",
                                    values::debug_quoted(target)),
                        call.position);
}

Value evaluate_cast_call(const syntax::Call& call, const Environment& env, const RowMap* row) {
  const std::string& target = cast_target(call);
  if (auto bound = env.variables.find("%" + target);
      bound != env.variables.end() && bound->second.is(values::Kind::Type)) {
    const Type& wanted = bound->second.as_type();
    Value value = evaluate_node(*call.args[0], env, row);
    const Type source = public_type_of(value);
    if (source == wanted) return value;
    const ops::CastRule* rule = ops::find_cast(source.to_string(), wanted.name());
    if (!rule) {
      throw ExpressionError(fmt::format("Cannot cast {} to {}.", source.to_string(), wanted.to_string()),
                            call.position);
    }
    return (*rule->converter)(value);
  }
  // The postfix form, evaluated in place rather than built as a node.
  const std::string lower = values::unicode::to_lower(target);
  try {
    return evaluate_member_parts(MemberParts{*call.args[0], lower, target, call.position}, env, row);
  } catch (ExpressionError& e) {
    e.at_if_unset(call.position);
    throw;
  }
}

}  // namespace zelk::eval
