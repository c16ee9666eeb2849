// The cast syntax: the call form `cast(value, TARGET)` (a built-in target in
// capitals, or a type variable of the enclosing generic function), and the
// tests that tell a cast from a field, a variant or a module member.
//
// The postfix form `value::TARGET` is a member node (check_member,
// evaluate_member); the call form with a built-in target is evaluated as
// that postfix form. A call named "cast" comes here only while the function
// table has no entry of that name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

// True when upper-casing the name changes it: `year` and `Price` name
// fields, `YEAR`, `DECIMAL` and `_1` are cast targets.
bool is_field_shaped(std::string_view name);

// A member node whose name is a cast target naming a duration unit
// (`::HOUR`, `::WEEK`, ...); false for every other node.
bool is_duration_unit_cast(const Node& node);

// A declared struct, enum or error set that a node names: a bare name, or a
// module member `ns::Name` (entered under that qualified name).
struct TypeReference {
  std::string name;  // as referenced: "Color", "geo::Point"
  const FunctionSpec& entry;
};
std::optional<TypeReference> type_reference(const Node& node, const FunctionTable& functions);

// The postfix cast that `cast(value, TARGET)` stands for: the call's first
// argument as target, at the call's position.
syntax::NodePtr as_builtin_cast(const syntax::Call& call, std::string_view target);

// The call form at check time and at run time.
Type check_cast_call(const syntax::Call& call, const CheckScope& scope);
Value evaluate_cast_call(const syntax::Call& call, const Environment& env, const RowMap* row);

}  // namespace zelk::eval
