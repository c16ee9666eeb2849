// Redeclaration and name-collision rules.
#include "engine/functions/registry/redeclaration.h"

#include <fmt/format.h>

#include "engine/functions/registry/shapes.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::ExpressionError;

// Decides whether a name may be bound again and throws when it may not. let_kind reduces a let to
// one of three kinds, with the constant flag tested before the mutable one. redeclaration_error
// holds the rules for a pair of kinds and only builds the error; check_redeclarations applies it
// within a script, and reject_session_redeclaration_at against a binding that already exists. Both
// add the first definition before throwing. The last two checks compare names across the function
// table and the variables, without using kinds.
LetKind let_kind(const syntax::Let& let) {
  if (let.is_constant) return LetKind::Constant;
  return let.is_mutable ? LetKind::Mutable : LetKind::Immutable;
}

// The existing kind is tested first, so a constant refuses every new kind. After that a new
// constant is refused, then anything over an immutable variable, which leaves only a mutable
// variable bound again as a variable.
std::optional<ExpressionError> redeclaration_error(std::string_view name, LetKind existing, LetKind added,
                                                   uint64_t position) {
  const std::string n = debug_quoted(name);
  std::string message;
  if (existing == LetKind::Constant) {
    switch (added) {
      case LetKind::Constant: message = fmt::format("Constant {} is already defined and cannot be redefined.", n); break;
      case LetKind::Mutable: message = fmt::format("Constant {} cannot be redeclared as mutable.", n); break;
      case LetKind::Immutable: message = fmt::format("Constant {} cannot be redeclared as a variable.", n); break;
    }
  } else if (added == LetKind::Constant) {
    message = fmt::format("{} is already a variable and cannot become a constant.", n);
  } else if (existing == LetKind::Immutable) {
    message = fmt::format("{} is immutable. Declare it with \"let mut\" to rebind it.", n);
  } else {
    return std::nullopt;  // a mutable variable may be bound again
  }
  return ExpressionError::with_category(std::move(message), ErrorCategory::Name, position);
}

void check_redeclarations(const std::vector<syntax::Statement>& statements) {
  struct First {
    LetKind kind;
    uint64_t position;
  };
  StringMap<First> seen;
  for (const syntax::Statement& statement : statements) {
    const auto* let = statement.get<syntax::Let>();
    if (!let || let->destructure) continue;
    const LetKind kind = let_kind(*let);
    auto it = seen.find(let->name);
    if (it == seen.end()) {
      // Only the first let of a name is stored and later ones never replace it. With let x, let x,
      // const x, the error at the third points back to the first.
      seen.emplace(let->name, First{kind, let->position});
      continue;
    }
    // Two variables pass here even when the first is immutable, a pair redeclaration_error would
    // refuse. Past this line one side is a constant, so an error always comes back.
    if (it->second.kind != LetKind::Constant && kind != LetKind::Constant) continue;
    // The error stands at the repeated name itself, while the first definition added below is the
    // position of the earlier let.
    if (auto error = redeclaration_error(let->name, it->second.kind, kind, let->name_position)) {
      error->first_defined = it->second.position;
      throw *error;
    }
  }
}

void reject_session_redeclaration_at(const syntax::Let& let, const FunctionTable& functions,
                                     std::optional<LetKind> session, std::optional<uint64_t> earlier) {
  const FunctionSpec* entry = functions.find(let.name);
  LetKind existing;
  // A constant in the function table takes precedence over the kind the session recorded. With
  // neither, the name has no earlier binding to protect and the let passes.
  if (entry && entry->shape && entry->shape->get<TypeShape::Constant>())
    existing = LetKind::Constant;
  else if (session)
    existing = *session;
  else
    return;
  if (auto error = redeclaration_error(let.name, existing, let_kind(let), let.name_position)) {
    // May be empty, and then the error names no first definition.
    error->first_defined = earlier;
    throw *error;
  }
}

void reject_variable_name_collision(std::string_view name, uint64_t position, const FunctionTable& functions) {
  const FunctionSpec* entry = functions.find(name);
  // A built-in entry passes, so a variable may share its name; only other entries are refused,
  // each described by its kind_word.
  if (!entry || entry->is_builtin()) return;
  throw ExpressionError(
      fmt::format("{} is already declared as {}; it can't also be a variable name.", debug_quoted(name),
                  kind_word(*entry)),
      position);
}

void reject_declaration_name_collision(std::string_view name, uint64_t position, const VariableTypes& variables) {
  // The mirror of the check above: here the variables are searched for a name about to be
  // declared.
  if (variables.find(name) == variables.end()) return;
  throw ExpressionError(
      fmt::format("{} is already a variable name; it can't also be declared here.", debug_quoted(name)), position);
}

}  // namespace zelk::eval
