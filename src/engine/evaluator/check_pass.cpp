// The check pass over a script's statements.
#include "engine/evaluator/check_pass.h"

#include "engine/evaluator/check.h"
#include "engine/evaluator/destructure.h"
#include "engine/evaluator/passes.h"
#include "engine/functions/registry/redeclaration.h"
#include "engine/namespaces/declarations.h"

namespace zelk::eval {

using values::ErrorCategory;

// Type-checks a script statement by statement and gives the type of the last one. The guarded
// entry refuses overlong text, then calls the unguarded one inside the internal-error capture.
// That one works on its own type map and function table, has declarations handled first, and then
// walks the expressions and lets that remain. Each let adds its type to the map, so later
// statements are checked against what earlier ones recorded.
Type check_script_with(std::string_view text, const Variables& variables, const FunctionTable& functions,
                       std::shared_ptr<const ModuleSource> modules, const ImportedNames* earlier_imports) {
  refuse_too_long(text);
  return values::catch_internal(
      [&] { return check_script_unguarded(text, variables, functions, modules, earlier_imports); });
}

Type check_script_unguarded(std::string_view text, const Variables& variables, const FunctionTable& functions,
                            std::shared_ptr<const ModuleSource> modules, const ImportedNames* earlier_imports) {
  VariableTypes types;
  for (const auto& [name, value] : variables) types.insert_or_assign(name, values::type_of(value));
  FunctionTable table = functions;
  Type result;  // blank
  ImportContext imports(std::move(modules), earlier_imports);

  auto statements = parse_statements(text);
  Scope scope{std::nullopt, table, types, imports, nullptr};
  Declarations declarations =
      defaulting(ErrorCategory::Type, [&] { return declare_all(std::move(statements), scope); });

  for (const syntax::Statement& statement : declarations.statements) {
    if (const auto* expr = statement.get<syntax::Statement::Expr>()) {
      result = defaulting(ErrorCategory::Type, [&] { return check_types(*expr->expr, types, table, nullptr); });
      // Folding comes after the type check, so a type error is reported before any constant part
      // is evaluated.
      fold_constants(*expr->expr, table, &types);
      continue;
    }
    const auto* let = statement.get<syntax::Let>();
    if (!let) throw std::logic_error("a declaration reached the check pass");
    // Checked before the value, so a name collision is the error reported when both are wrong.
    defaulting(ErrorCategory::Name, [&] { reject_variable_name_collision(let->name, let->position, table); });
    Type type = defaulting(ErrorCategory::Type, [&] { return check_types(*let->value, types, table, nullptr); });
    result = type;
    check_destructure_type(*let, type);
    fold_constants(*let->value, table, &types);
    // Recorded only now, so the value was checked against any earlier variable of this name; a
    // repeated let replaces the type.
    types.insert_or_assign(let->name, std::move(type));
  }
  if (declarations.ends_with_declaration) result = Type();
  return result;
}

}  // namespace zelk::eval
