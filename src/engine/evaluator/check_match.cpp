// Checker rule for match expressions: value, type and struct arms with an
// optional catch-all, the proof that a match without one covers every case,
// and the warnings for a catch-all nothing can reach.
#include <stdexcept>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/cast_syntax.h"
#include "engine/evaluator/error_sets.h"
#include "engine/evaluator/patterns.h"
#include "engine/evaluator/type_tests.h"
#include "engine/generics/annotations.h"

namespace zelk::eval {

namespace {

// What the arms have established so far, kept while one match is checked.
struct MatchState {
  // Empty until the first arm is checked; every arm and the catch-all then pass through
  // check_match_arm_type with it.
  std::optional<Type> result;
  CoveredVariants variants;   // Enum::Variant arms of the subject's enum
  std::vector<Type> covered;  // members tested by `is` arms, in order
  bool whole_value = false;   // a struct arm that binds and tests nothing
};

// The parser gives a match without a subject the literal true, placed at
// the match's own position; nothing written can have that shape.
bool has_no_subject(const Node::Match& match) {
  const auto* literal = match.subject->get<Node::Literal>();
  return literal && literal->position == match.position && literal->value.is(values::Kind::Bool) &&
         literal->value.as_bool();
}

// Swaps in other variables and keeps the functions and row scope. Callers hold the variables in a
// named local for as long as the new scope is used.
CheckScope with_variables(const CheckScope& scope, const VariableTypes& variables) {
  return CheckScope{variables, scope.functions, scope.row_scope};
}

void check_struct_arm(const syntax::MatchArm& arm, const Type& subject, const CheckScope& scope, MatchState& state) {
  const syntax::StructPattern& pattern = *arm.struct_pattern;
  // The pattern is checked first because it yields the variables, outer and newly bound, that the
  // arm's result is checked with.
  const VariableTypes bound = check_struct_pattern(pattern, subject, scope);
  check_match_arm_type(state.result, check_types(*arm.result, with_variables(scope, bound)), arm.result->position());
  bool tests_a_field = false;
  // A field with a null pattern puts no condition on its value. One nested pattern is enough to
  // make the arm selective, so two plain fields set whole_value, while one plain and one nested
  // field leave it unset.
  for (const auto& field : pattern.fields) tests_a_field = tests_a_field || field.pattern != nullptr;
  if (!tests_a_field) state.whole_value = true;
}

void check_is_arm(const syntax::MatchArm& arm, const Type& subject, const CheckScope& scope, MatchState& state) {
  const syntax::TypePattern& pattern = *arm.type_pattern;
  // The written type is normalised before use, because the tests below and the coverage proof
  // compare types member by member and would miss a differently spelled equal.
  const Type tested = with_error_sets(builtin_spellings(pattern.type, scope.functions), scope.functions);
  check_type_test(subject, tested, pattern.position);
  // A union counts as its separate members: after an 'is int' arm, 'is int | text' is refused
  // because int is already in the list, even though text is new.
  for (const Type& member : tested.members()) {
    if (values::contains_type(state.covered, member)) {
      throw ExpressionError(fmt::format("{} is already covered by an earlier 'is' arm.", member.to_string()),
                            pattern.position);
    }
    state.covered.push_back(member);
  }
  Type result;
  if (pattern.binding) {
    VariableTypes bound = scope.variables;
    // Inside the arm the bound name has the tested type, not the subject's wider one; this is
    // where a match narrows a union.
    bound.insert_or_assign(*pattern.binding, tested);
    result = check_types(*arm.result, with_variables(scope, bound));
  } else {
    result = check_types(*arm.result, scope);
  }
  check_match_arm_type(state.result, result, arm.result->position());
}

// One member of the subject that can equal the pattern is enough, so a subject of int | text
// accepts an int pattern. Requiring it of all members would rule out value arms on most unions.
bool comparable(const Type& subject, const Type& pattern, const FunctionTable& functions) {
  for (const Type& member : subject.members())
    if (equality_type(member, pattern, functions)) return true;
  return false;
}

// Records an `Enum::Variant` pattern of the subject's own enum.
void record_variant(const Node& pattern, const Type& subject, const FunctionTable& functions, MatchState& state) {
  const auto* member = pattern.get<Node::Member>();
  // Patterns that aren't a member node, or that name another type, return silently: they stay
  // legal arms but add nothing to the proof of completeness.
  if (!member) return;
  auto reference = type_reference(*member->target, functions);
  if (!reference || reference->entry.name != subject.name()) return;
  // insert reports false in second when the variant was already there, so this one call both
  // records the variant and detects a repeat.
  if (!state.variants.insert(member->raw_name).second) {
    throw ExpressionError(
        fmt::format("{}::{} is already covered by an earlier arm.", subject.to_string(), member->raw_name),
        pattern.position());
  }
}

void check_value_arm(const syntax::MatchArm& arm, const Type& subject, bool no_subject, const CheckScope& scope,
                     MatchState& state) {
  const Type pattern = check_types(*arm.pattern, scope);
  if (no_subject && pattern.name() != "boolean") {
    throw ExpressionError(fmt::format("Each arm of a match without a subject needs a condition (a boolean), not {}.",
                                      pattern.to_string()),
                          arm.pattern->position());
  }
  if (!comparable(subject, pattern, scope.functions)) {
    throw ExpressionError(fmt::format("This match's subject ({}) can't be compared to this pattern ({}) with '='.",
                                      subject.to_string(), pattern.to_string()),
                          arm.pattern->position());
  }
  // Recorded only once the pattern is known to be comparable, so a refused pattern never counts as
  // coverage.
  record_variant(*arm.pattern, subject, scope.functions, state);
  check_match_arm_type(state.result, check_types(*arm.result, scope), arm.result->position());
}

bool covered_by_is_arms(const Type& subject, const MatchState& state) {
  // Without this check a match with no 'is' arms could pass for covered if the subject listed no
  // members, since the loop would find nothing missing. For int | text, covering int gives false;
  // adding text gives true.
  if (state.covered.empty()) return false;
  for (const Type& member : subject.members())
    if (!values::contains_type(state.covered, member)) return false;
  return true;
}

// The catch-all is checked like an arm; it may be unreachable, which is
// worth a warning but no error.
void check_catch_all(const Node& otherwise, const Type& subject, const CheckScope& scope, MatchState& state) {
  // Checked before the reachability tests, so a type error in the catch-all is reported even when
  // no value can reach it.
  check_match_arm_type(state.result, check_types(otherwise, scope), otherwise.position());
  // No value means the subject has no variant list to complete; an empty list means that every
  // variant has an arm. Only the second makes the catch-all unreachable.
  auto missing = missing_enum_variants(subject.name(), state.variants, scope.functions);
  if (state.whole_value) {
    values::warn(fmt::format("Unreachable pattern: every {} is already matched.", subject.name()));
  } else if (missing && missing->empty()) {
    values::warn(fmt::format("Unreachable pattern: all {} variants are already handled.", subject.to_string()));
  } else if (covered_by_is_arms(subject, state)) {
    values::warn(fmt::format("Unreachable pattern: every case of {} is already handled.", subject.to_string()));
  }
}

// A match without a catch-all must be proven complete.
void require_complete(const Node::Match& match, const Type& subject, const FunctionTable& functions,
                      const MatchState& state) {
  // Either proof is sufficient by itself, so neither the member nor the variant lists are
  // consulted further.
  if (covered_by_is_arms(subject, state) || state.whole_value) return;
  // Once there is an 'is' arm, completeness is judged by members alone and this branch always
  // throws; variant arms in the same match don't help. The separator repeats the keyword, so text
  // and blank missing reads 'is text, is blank'.
  if (!state.covered.empty()) {
    std::vector<std::string> missing;
    for (const Type& member : subject.members())
      if (!values::contains_type(state.covered, member)) missing.push_back(member.to_string());
    throw ExpressionError(fmt::format("This match over {} doesn't cover every case (missing: is {}). Add those arms, "
                                      "or a '_' arm.",
                                      subject.to_string(), fmt::join(missing, ", is ")),
                          match.position);
  }
  auto missing = missing_enum_variants(subject.name(), state.variants, functions);
  if (!missing) {
    throw ExpressionError(
        fmt::format("This match over {} needs a '_ => …' arm — only a match over a session-declared enum, with every "
                    "variant covered by a literal 'EnumName::Variant' pattern, or over a union with every member "
                    "covered by an 'is' arm, can omit one.",
                    subject.to_string()),
        match.position);
  }
  // An empty list falls through, and returning without a throw is what tells the caller that the
  // match is complete.
  if (!missing->empty()) {
    throw ExpressionError(fmt::format("This match over {} doesn't cover every variant (missing: {}). Add a '_' arm, "
                                      "or add patterns for the rest.",
                                      subject.to_string(), fmt::join(*missing, ", ")),
                          match.position);
  }
}

}  // namespace

// The subject is checked once and its type shared by all arms. Arms go in written order, since
// duplicate detection looks at what earlier ones put in the state, and the final step must come
// last because it reads the finished state.
Type check_match(const Node::Match& match, const CheckScope& scope) {
  const Type subject = check_types(*match.subject, scope);
  const bool no_subject = has_no_subject(match);
  MatchState state;
  for (const syntax::MatchArm& arm : match.arms) {
    if (arm.struct_pattern)
      check_struct_arm(arm, subject, scope, state);
    else if (arm.type_pattern)
      check_is_arm(arm, subject, scope, state);
    else
      check_value_arm(arm, subject, no_subject, scope, state);
  }
  if (match.otherwise)
    check_catch_all(*match.otherwise, subject, scope, state);
  else
    require_complete(match, subject, scope.functions, state);
  // Guards the dereference below: a match with neither arms nor a catch-all to set a result would
  // otherwise read an empty optional.
  if (!state.result)
    throw std::logic_error("internal error: entered unreachable code: a match always has at least one pattern arm");
  return *state.result;
}

}  // namespace zelk::eval
