// The declaration pass: redeclaration checks, then imports, types,
// constants, function stubs and the complete functions and impl blocks, in
// that order; what is left (lets and expressions) goes back to the caller.
#include "engine/namespaces/declarations.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/functions/registry/redeclaration.h"
#include "engine/functions/registry/shapes.h"
#include "engine/namespaces/type_declarations.h"
#include "engine/generics/annotations.h"
#include "engine/runtime/run_budget.h"
#include "engine/user_functions/constant_expression.h"
#include "engine/namespaces/imports.h"
#include "engine/namespaces/ordering.h"
#include "engine/user_functions/user_function.h"

namespace zelk::eval {

using syntax::Statement;
using syntax::StatementKind;
using values::debug_quoted;
using values::ExpressionError;

// Types and function stubs are first written straight to `functions`, bypassing this method. An
// export table therefore never receives a stub; it gets a function only once that function is
// complete.
void Scope::insert(const std::string& name, const FunctionSpecRef& spec) {
  if (exports) exports->insert(name, spec);
  functions.insert(name, spec);
}

namespace {

using Entries = NamedSpecs;

// Imports, types, functions and impl blocks all count. A let counts only when constant, so a
// script ending in `let const` ends with a declaration and one ending in a plain `let` does not.
bool is_declaration(const Statement& statement) {
  if (statement.kind() == StatementKind::Expr) return false;
  if (const auto* let = statement.get<syntax::Let>()) return let->is_constant;
  return true;
}

// The statements of one pass, sorted by what the pass does with them. The
// declarations point into the pass's own statement list.
struct Sorted {
  std::vector<Statement> runnable;
  std::vector<const syntax::Let*> constants;
  std::vector<Callable> callables;
  PassFunctions function_names;  // of the callables' functions
  std::vector<const syntax::Import*> imports;
  std::vector<const Statement*> types;
};

// The pointers in the result refer to elements of `statements`, so that vector must outlive the
// result and must not grow or shrink meanwhile. Only expressions and plain lets are moved out, and
// their emptied slots stay in place, which keeps the other addresses valid.
Sorted sort_statements(std::vector<Statement>& statements) {
  Sorted out;
  for (Statement& statement : statements) {
    switch (statement.kind()) {
      case StatementKind::Expr: out.runnable.push_back(std::move(statement)); break;
      case StatementKind::Let:
        if (statement.as<syntax::Let>().is_constant)
          out.constants.push_back(&statement.as<syntax::Let>());
        else
          out.runnable.push_back(std::move(statement));
        break;
      case StatementKind::FnDef:
        out.callables.push_back(Callable{&statement.as<syntax::FnDef>()});
        // Gathered before anything is registered, so the checks on types and constants can
        // recognise a function of this pass that has no table entry yet.
        out.function_names.insert(statement.as<syntax::FnDef>().name);
        break;
      case StatementKind::Impl: out.callables.push_back(Callable{&statement.as<syntax::ImplBlock>()}); break;
      case StatementKind::Import: out.imports.push_back(&statement.as<syntax::Import>()); break;
      case StatementKind::Struct:
      case StatementKind::Enum:
      case StatementKind::TypeAlias: out.types.push_back(&statement); break;
    }
  }
  return out;
}

// A module declares, it does not run: a blank placeholder (a source without
// statements) is dropped, anything else left to run is refused.
void restrict_module(std::vector<Statement>& runnable) {
  // Only a lone blank literal is forgiven. A blank next to any other leftover statement is still
  // refused below.
  if (runnable.size() == 1) {
    if (const auto* expr = runnable.front().get<Statement::Expr>()) {
      const auto* literal = expr->expr->get<syntax::Node::Literal>();
      if (literal && literal->value.is_blank()) runnable.clear();
    }
  }
  if (runnable.empty()) return;
  // The first leftover statement alone picks the message. A `let` supplies its position; the error
  // for a bare expression carries none.
  if (const auto* let = runnable.front().get<syntax::Let>()) {
    throw ExpressionError(
        "A module may only declare functions, types, constants and imports, not a `let` (use `let const` for a "
        "constant).",
        let->position);
  }
  throw ExpressionError("A module may only declare functions, types, constants and imports, not a bare expression.");
}

// In module `geo` the name `Point` becomes `geo::Point`; in a script it stays `Point`. declare_all
// compares the two forms to decide whether a second, qualified entry is needed.
std::string qualified_name(const Scope& scope, const std::string& name) {
  return scope.module ? fmt::format("{}::{}", *scope.module, name) : name;
}

FunctionSpecRef register_alias(const Statement::TypeAlias& alias, const std::string& marker_name, Scope& scope) {
  // Any entry already under the name is refused, a built-in included, whereas a function may
  // shadow a built-in (see declare_stubs).
  if (const FunctionSpec* taken = scope.functions.find(alias.name)) {
    throw ExpressionError(
        fmt::format("{} is already declared as {}.", debug_quoted(alias.name), kind_word(*taken)), alias.position);
  }
  // Both this check and the resolving throw before anything is inserted, so a failed alias leaves
  // no entry behind and register_types can try it again in a later sweep.
  reject_declaration_name_collision(alias.name, alias.position, scope.variables);
  Type type = resolve_annotation(alias.target, fmt::format("alias {}", debug_quoted(alias.name)), alias.position,
                                 scope.functions);
  // Declared as the alias, so that a text with no room for what it stands
  // for names it instead.
  FunctionSpecRef marker = share(
      FunctionSpec::new_marker(marker_name, TypeShape{TypeShape::TypeAlias{type.aliased(alias.name)}}, "a type alias"));
  scope.functions.insert(alias.name, marker);
  return marker;
}

// Gives the bare name beside the entry, because in a module the entry's own name may be the
// qualified one.
std::pair<std::string, FunctionSpecRef> register_type(const Statement& statement, Scope& scope,
                                                      const PassFunctions& pass_functions) {
  if (const auto* s = statement.get<Statement::Struct>()) {
    return {s->name,
            register_struct(*s, qualified_name(scope, s->name), scope.functions, scope.variables, &pass_functions)};
  }
  if (const auto* e = statement.get<Statement::Enum>())
    return {e->name, register_enum(*e, qualified_name(scope, e->name), scope.functions, scope.variables)};
  const auto& alias = statement.as<Statement::TypeAlias>();
  return {alias.name, register_alias(alias, qualified_name(scope, alias.name), scope)};
}

// Sweeps over the pending declarations until all are registered; a sweep
// that registers nothing fails with its first error, so a type may name
// one declared after it.
Entries register_types(std::vector<const Statement*> pending, Scope& scope, const PassFunctions& pass_functions) {
  // Filled in the order of success, not script order. If A names B and B is declared after it, the
  // first sweep fails A and registers B, and the second registers A.
  Entries registered;
  while (!pending.empty()) {
    std::vector<const Statement*> failed;
    std::optional<ExpressionError> first_error;
    for (const Statement* statement : pending) {
      try {
        registered.push_back(register_type(*statement, scope, pass_functions));
      } catch (ExpressionError& e) {
        if (!first_error) first_error = std::move(e);
        failed.push_back(statement);
      }
    }
    // Reaching this with equal sizes means every pending statement failed, so `first_error` is
    // set. Otherwise the list shrinks by at least one per sweep, which ends the loop; two types
    // that can only resolve through each other stop here.
    if (failed.size() == pending.size()) throw std::move(*first_error);
    pending = std::move(failed);
  }
  return registered;
}

// Each initialiser is evaluated with no variables, only the function table, so a constant can read
// another only after that one has been inserted. This is why the loop follows order_constants and
// not the script.
void declare_constants(const std::vector<const syntax::Let*>& constants, const PassFunctions& pass_functions,
                       Scope& scope, Declarations& out) {
  for (const syntax::Let* let : order_constants(constants)) {
    const std::string& name = let->name;
    std::optional<LetKind> existing;
    // Any session variable of this name is reported as immutable, however it was declared.
    if (scope.variables.contains(name)) existing = LetKind::Immutable;
    reject_session_redeclaration_at(*let, scope.functions, existing, std::nullopt);
    reject_variable_name_collision(name, let->position, scope.functions);
    reject_declaration_name_collision(name, let->position, scope.variables);
    check_constant_expression(*let->value, fmt::format("Constant {}", debug_quoted(name)), scope.functions,
                              &pass_functions);
    // Worked out before evaluation and outside the try block, so a type error is thrown as it is
    // and the type is at hand if the value has to be left to the run.
    Type type = check_types(*let->value, VariableTypes{}, scope.functions, nullptr);
    TypeShape::Constant constant;
    WorkedAhead ahead;
    try {
      constant.value = evaluate_node_inner(*let->value, Environment{Variables{}, scope.functions}, nullptr);
    } catch (ExpressionError& e) {
      // A check evaluates constants under a budget: past it, the constant
      // is left to the run, and known by its expression's type.
      if (!ahead.left_to_run()) {
        e.at_if_unset(let->value->position());
        throw;
      }
      // `value` was not assigned when evaluation threw, so a constant carries either its value or
      // this type.
      constant.left_to_run = std::move(type);
    }
    FunctionSpecRef marker =
        share(FunctionSpec::new_marker(name, TypeShape{std::move(constant)}, "a constant"));
    scope.insert(name, marker);
    out.declared.emplace_back(name, std::move(marker));
  }
}

// What complete_callables needs to finish a function: the stub already in the table, and the slot
// that stub was built with.
struct Pending {
  FunctionSpecRef stub;
  ForwardSlotRef slot;
};

// Every function's stub first, so a body may call any function of the pass.
StringMap<Pending> declare_stubs(const std::vector<Callable>& callables, const PassFunctions& pass_functions,
                                 Scope& scope) {
  StringMap<Pending> pending;
  for (const Callable& callable : callables) {
    const auto* fn = std::get_if<const syntax::FnDef*>(&callable.declaration);
    if (!fn) continue;
    const syntax::FnDef& def = **fn;
    // Only a script is warned; a module shadows a built-in silently.
    if (!scope.module) {
      if (const FunctionSpec* existing = scope.functions.find(def.name); existing && existing->is_builtin())
        values::warn(fmt::format("fn {0} shadows the built-in {0}(); calls to {0}() in this script use yours.", def.name));
    }
    auto slot = std::make_shared<ForwardSlot>();
    FunctionSpecRef stub =
        share(build_function_spec_with(def, scope.functions, scope.variables,
                                       ForwardMode{ForwardMode::DeclareAhead{slot, &pass_functions}}));
    scope.functions.insert(def.name, stub);
    pending.insert_or_assign(def.name, Pending{std::move(stub), std::move(slot)});
  }
  return pending;
}

// Replaces each stub by its complete function, in dependency order. Every function has an entry in
// `pending` because declare_stubs walked the same callables.
void complete_callables(const std::vector<Callable>& callables, StringMap<Pending>& pending, Scope& scope,
                        Declarations& out) {
  for (const Callable& callable : order_callables(callables)) {
    if (const auto* fn = std::get_if<const syntax::FnDef*>(&callable.declaration)) {
      const syntax::FnDef& def = **fn;
      Pending& ahead = pending.at(def.name);
      FunctionSpecRef spec = share(
          build_function_spec_with(def, scope.functions, scope.variables, ForwardMode{ForwardMode::Complete{ahead.stub}}));
      // The slot is shared with the stub, so whatever already holds the stub can reach the
      // complete function through it. Replacing the table entry alone would not help those
      // holders.
      ahead.slot->fill(spec);
      scope.insert(def.name, spec);
      out.declared.emplace_back(def.name, std::move(spec));
      continue;
    }
    const auto& block = *std::get<const syntax::ImplBlock*>(callable.declaration);
    for (auto& [key, method] : register_impl(block, scope.functions, scope.variables)) {
      // register_impl is handed the function table itself, so here the methods go only to the
      // exports and the caller's list.
      if (scope.exports) scope.exports->insert(key, method);
      out.qualified.emplace_back(key, method);
    }
  }
}

}  // namespace

Declarations declare_all(std::vector<Statement> statements, Scope& scope) {
  check_redeclarations(statements);
  Declarations out;
  // Read before sort_statements, which may move the last statement away.
  out.ends_with_declaration = !statements.empty() && is_declaration(statements.back());
  Sorted sorted = sort_statements(statements);
  // Checked ahead of the imports, so a refused module loads none of the modules it names.
  if (scope.module) restrict_module(sorted.runnable);

  for (const syntax::Import* import : sorted.imports) import_module(*import, scope, out);

  for (auto& [name, spec] : register_types(sorted.types, scope, sorted.function_names)) {
    if (scope.exports) scope.exports->insert(name, spec);
    // True for a module's types: `Point` of module `geo` is also entered as `geo::Point` and
    // listed as qualified, which import_module enters for every form of import.
    if (spec->name != name) {
      scope.insert(spec->name, spec);
      out.qualified.emplace_back(spec->name, spec);
    }
    out.declared.emplace_back(std::move(name), std::move(spec));
  }
  // No stub exists yet at this point, so constants get the names of the pass's functions
  // separately.
  declare_constants(sorted.constants, sorted.function_names, scope, out);
  StringMap<Pending> pending = declare_stubs(sorted.callables, sorted.function_names, scope);
  complete_callables(sorted.callables, pending, scope, out);
  out.statements = std::move(sorted.runnable);
  return out;
}

}  // namespace zelk::eval
