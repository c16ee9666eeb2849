// The session: its pre-pass, run, check and merge of a successful run.
#include "engine/session/calculator.h"

#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/destructure.h"
#include "engine/evaluator/limits.h"
#include "engine/evaluator/passes.h"
#include "engine/functions/registry/redeclaration.h"
#include "engine/namespaces/declarations.h"
#include "engine/parser/literals.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

using values::ErrorCategory;
using values::ExpressionError;

namespace {

// Types are equal for the retype rule when names, error-set flags and
// parameter lists (labels and types) are equal.
bool same_type(const Type& a, const Type& b) { return a == b; }

std::string upper_name(const Type& t) { return values::unicode::to_upper(t.name()); }

}  // namespace

Calculator Calculator::with_functions(FunctionTable functions) { return Calculator(std::move(functions)); }

Calculator Calculator::with_modules(std::shared_ptr<const ModuleSource> modules) && {
  modules_ = std::move(modules);
  return std::move(*this);
}

void Calculator::set(std::string name, Value value) { variables_.insert_or_assign(std::move(name), std::move(value)); }

std::vector<std::pair<std::string, bool>> Calculator::prepass(std::string_view text) const {
  VariableTypes types;
  for (const auto& [name, value] : variables_) types.insert_or_assign(name, values::type_of(value));
  StringMap<bool> kinds = let_kinds_;
  FunctionTable functions = functions_;
  ImportContext imports(modules_, &imported_);

  auto statements = parse_statements(text);
  Scope scope{std::nullopt, functions, types, imports, nullptr};
  Declarations declarations = declare_all(std::move(statements), scope);

  std::vector<std::pair<std::string, bool>> lets;
  StringMap<uint64_t> first_lets;
  for (const syntax::Statement& statement : declarations.statements) {
    const auto* let = statement.get<syntax::Let>();
    if (!let) continue;
    const std::string& name = let->name;
    auto kind = kinds.find(name);
    std::optional<LetKind> session;
    if (kind != kinds.end()) session = kind->second ? LetKind::Mutable : LetKind::Immutable;
    auto first = first_lets.find(name);
    std::optional<uint64_t> earlier;
    if (first != first_lets.end()) earlier = first->second;
    reject_session_redeclaration_at(*let, functions, session, earlier);
    first_lets.emplace(name, let->position);
    defaulting(ErrorCategory::Type, [&] { reject_variable_name_collision(name, let->position, functions); });
    Type type = check_types(*let->value, types, functions, nullptr);
    check_destructure_type(*let, type);

    if (kind != kinds.end()) {
      auto old = types.find(name);
      if (old != types.end() && !same_type(old->second, type) && !let->value->is(syntax::NodeKind::Member)) {
        throw ExpressionError(
            fmt::format("{} is {}; changing it to {} needs an explicit cast, e.g. 'let {} = {}::{}'.",
                        values::debug_quoted(name), old->second.to_string(), type.to_string(), name, name,
                        upper_name(type)),
            let->position);
      }
    }
    if (let->is_mutable)
      kinds.insert_or_assign(name, true);
    else if (kind == kinds.end())
      kinds.emplace(name, false);
    types.insert_or_assign(name, std::move(type));
    // A destructuring's temporary is the script's own, not the user's: were
    // it kept as an immutable session name, the same pattern at the same
    // offset in the next run would be refused as a rebinding.
    if (!let->destructure) lets.emplace_back(name, let->is_mutable);
  }
  return lets;
}

void Calculator::check_mutability(std::string_view text) const { (void)prepass(text); }

std::vector<std::string> Calculator::module_members(std::string_view module) const {
  return values::catch_internal([&] {
    VariableTypes types;
    FunctionTable functions = functions_;
    ImportContext imports(modules_, &imported_);
    Scope scope{std::nullopt, functions, types, imports, nullptr};
    // The name comes from a file name: into the script only as a text literal.
    constexpr std::string_view kAlias = "the_module";
    auto statements = parse_statements(fmt::format("import {} as {}", syntax::text_literal(module), kAlias));
    defaulting(ErrorCategory::Type, [&] { return declare_all(std::move(statements), scope); });
    return functions.find(kAlias)->shape->get<TypeShape::Module>()->members;
  });
}

Evaluated Calculator::eval(std::string_view text) {
  // Refused before anything reads the text, however large it is.
  refuse_too_long(text);
  std::vector<std::pair<std::string, bool>> lets;
  {
    // A pre-pass that fails ends the run: what it warned before (a load's
    // rounded cells) goes with its error, as the run's own would. The run
    // warns anew.
    values::WarningScope outer_warnings;
    values::clear_warnings();
    try {
      lets = defaulting(ErrorCategory::Type, [&] { return values::catch_internal([&] { return prepass(text); }); });
    } catch (ExpressionError& e) {
      e.warnings = values::take_warnings();
      throw;
    }
  }

  Evaluated result = run_script_with(text, variables_, functions_, modules_, &imported_);

  for (const auto& [name, value] : result.variables) variables_.insert_or_assign(name, value);
  for (const auto& [name, spec] : result.functions) functions_.insert(name, spec);
  for (const auto& [name, module] : result.imported) imported_.insert_or_assign(name, module);
  for (const auto& [name, is_mutable] : lets) {
    if (is_mutable)
      let_kinds_.insert_or_assign(name, true);
    else
      let_kinds_.emplace(name, false);
  }
  if (result.last_let || result.type.name() == values::Type::kBlank)
    variables_.erase("_");
  else
    variables_.insert_or_assign("_", result.value);
  return result;
}

Type Calculator::check(std::string_view text) const {
  refuse_too_long(text);
  // Nothing has run yet: what the check evaluates ahead of the run is
  // bounded, each pass by steps and bytes of its own, both by one time.
  CheckAhead ahead;
  RunBudget time({UINT64_MAX, UINT64_MAX, kCheckTime});
  {
    RunBudget budget({.steps = kCheckSteps, .bytes = kCheckBytes, .give_backs = kCheckGiveBacks});
    defaulting(ErrorCategory::Type, [&] { values::catch_internal([&] { return prepass(text); }); });
  }
  RunBudget budget({.steps = kCheckSteps, .bytes = kCheckBytes, .give_backs = kCheckGiveBacks});
  return check_script_with(text, variables_, functions_, modules_, &imported_);
}

}  // namespace zelk::eval
