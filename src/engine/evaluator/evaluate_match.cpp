// Evaluator rule for match expressions: the first arm whose pattern holds
// gives the result. The checker has proven that some arm holds, so falling
// off the end is a fault of the checker, reported as such.
#include <algorithm>

#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/patterns.h"
#include "engine/evaluator/type_tests.h"
#include "engine/generics/annotations.h"

namespace zelk::eval {

namespace {

// The fields a struct arm binds, or none when the arm does not apply. A
// sub-pattern's own error ends the match; a comparison that fails, has no
// answer or errs only makes the arm fail.
std::optional<std::vector<std::pair<const std::string*, Value>>> struct_bindings(
    const syntax::StructPattern& pattern, const Value& subject, const Environment& env, const RowMap* row) {
  if (!subject.is(values::Kind::Struct)) return std::nullopt;
  const values::StructValue& value = subject.as_struct();
  if (!names_struct(value.type_name, pattern.type_name)) return std::nullopt;
  std::vector<std::pair<const std::string*, Value>> bindings;
  for (const syntax::StructPatternField& field : pattern.fields) {
    auto found = std::find_if(value.fields.begin(), value.fields.end(),
                              [&](const auto& f) { return f.first == field.name; });
    if (found == value.fields.end()) return std::nullopt;
    if (!field.pattern) {
      bindings.emplace_back(&field.name, found->second);
      continue;
    }
    const Value wanted = evaluate_node(*field.pattern, env, row);
    std::optional<bool> equal;
    try {
      equal = equals(found->second, wanted, field.pattern.get());
    } catch (const ExpressionError&) {
      return std::nullopt;
    }
    if (!equal.value_or(false)) return std::nullopt;
  }
  return bindings;
}

}  // namespace

Value evaluate_match(const Node::Match& match, const Environment& env, const RowMap* row) {
  const Value subject = evaluate_node(*match.subject, env, row);
  for (const syntax::MatchArm& arm : match.arms) {
    if (arm.struct_pattern) {
      auto bindings = struct_bindings(*arm.struct_pattern, subject, env, row);
      if (!bindings) continue;
      Environment inner = env;
      for (auto& [name, value] : *bindings) inner.variables.insert_or_assign(*name, std::move(value));
      return evaluate_node(*arm.result, inner, row);
    }
    if (arm.type_pattern) {
      const Type tested = builtin_spellings(arm.type_pattern->type, env.functions);
      if (!value_is(subject, tested)) continue;
      if (!arm.type_pattern->binding) return evaluate_node(*arm.result, env, row);
      Environment inner = env;
      // An array that knows no element type of its own is bound as of the
      // type the arm tested.
      inner.variables.insert_or_assign(*arm.type_pattern->binding, values::settled_into(subject, tested));
      return evaluate_node(*arm.result, inner, row);
    }
    const Value pattern = evaluate_node(*arm.pattern, env, row);
    if (equals(subject, pattern, arm.pattern.get()).value_or(false)) return evaluate_node(*arm.result, env, row);
  }
  if (match.otherwise) return evaluate_node(*match.otherwise, env, row);
  throw ExpressionError(
      "No arm of this match matched, and it has no '_' catch-all. This should be unreachable — check_types is "
      "supposed to prove every case is covered before allowing that. Please report this as a bug.",
      match.position);
}

}  // namespace zelk::eval
