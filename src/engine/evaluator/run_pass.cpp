// The run pass over a script's statements.
#include "engine/evaluator/run_pass.h"

#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/evaluator/destructure.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/passes.h"
#include "engine/functions/registry/redeclaration.h"
#include "engine/functions/registry/registry.h"
#include "engine/namespaces/declarations.h"

namespace zelk::eval {

using values::ErrorCategory;
using values::ExpressionError;

namespace {

Type check_statement(const Node& expr, const Environment& env, const VariableTypes& types) {
  // The category is filled in only where the error has none, so a more specific one set deeper
  // down survives. The same failure while evaluating becomes Value instead.
  return defaulting(ErrorCategory::Type, [&] { return check_types(expr, types, env.functions, nullptr); });
}

Value evaluate_statement(const Node& expr, const Environment& env) {
  try {
    return evaluate_node_inner(expr, env, nullptr);
  } catch (ExpressionError& e) {
    // An error raised without a position is placed at the start of the statement's expression; one
    // that already has a position keeps it.
    e.at_if_unset(expr.position());
    e.category_if_unset(ErrorCategory::Value);
    throw;
  }
}

// The run's warnings: the imports' first, then the thread's, which it takes.
values::Warnings run_warnings(ImportContext& imports) {
  values::Warnings out;
  // This moves the strings out of the imports and empties the thread's list, so it can be called
  // once per run. run_statements does so either in its catch or after the try block, not both.
  for (std::string& w : imports.warnings) out.add(std::move(w));
  out.add_all(values::take_warnings());
  return out;
}

}  // namespace

FunctionTable default_functions() { return builtin_functions(); }

Evaluated run_script_with(std::string_view text, Variables variables, FunctionTable functions,
                          std::shared_ptr<const ModuleSource> modules, const ImportedNames* earlier_imports) {
  // The length is tested before parsing, so an overlong text costs no parse.
  refuse_too_long(text);
  // A run nested in another (a file function running a script) must not
  // take the outer run's warnings away: they are put back when this run ends.
  values::WarningScope outer_warnings;
  return values::catch_internal([&] {
    values::clear_warnings();
    return run_statements(parse_statements(text), std::move(variables), std::move(functions), std::move(modules),
                          earlier_imports);
  });
}

// Runs statements that are already parsed, so no length limit is applied here, and no module
// source or earlier imports are handed on.
Evaluated run_parsed_with(std::vector<syntax::Statement> statements, Variables variables, FunctionTable functions) {
  values::WarningScope outer_warnings;
  return values::catch_internal([&] {
    values::clear_warnings();
    return run_statements(std::move(statements), std::move(variables), std::move(functions), nullptr);
  });
}

Evaluated run_statements(std::vector<syntax::Statement> statements, Variables variables, FunctionTable functions,
                         std::shared_ptr<const ModuleSource> modules, const ImportedNames* earlier_imports) {
  VariableTypes types;
  // The types are read before the variables are moved into the environment on the next line; the
  // other way round, the map would already be given away.
  for (const auto& [name, value] : variables) types.insert_or_assign(name, values::type_of(value));
  Environment env{std::move(variables), std::move(functions)};
  Evaluated out;

  ImportContext imports(std::move(modules), earlier_imports);
  try {
    Scope scope{std::nullopt, env.functions, types, imports, &out.functions};
    Declarations declarations =
        defaulting(ErrorCategory::Type, [&] { return declare_all(std::move(statements), scope); });

    // Each statement is checked and evaluated before the next one is checked, since the types a
    // let adds are needed by those after it. A type error in the third statement thus appears only
    // after the first two have run.
    for (const syntax::Statement& statement : declarations.statements) {
      if (const auto* expr = statement.get<syntax::Statement::Expr>()) {
        out.type = check_statement(*expr->expr, env, types);
        out.value = evaluate_statement(*expr->expr, env);
        out.last_let.reset();
        continue;
      }
      const auto* let = statement.get<syntax::Let>();
      // Declarations must have been taken out by declare_all. This is not an ExpressionError, so
      // the catch below does not attach warnings to it.
      if (!let) throw std::logic_error("a declaration reached the run pass");
      defaulting(ErrorCategory::Name, [&] { reject_variable_name_collision(let->name, let->position, env.functions); });
      Type type = check_statement(*let->value, env, types);
      out.type = type;
      // Tested before the value is evaluated, so a pattern that can't fit the type fails without
      // running the expression.
      check_destructure_type(*let, type);
      Value value = evaluate_statement(*let->value, env);
      out.value = value;
      if (let->destructure) {
        // An array's length is known only now, so it is tested on the value. A pattern of 3
        // refuses an array of 2, while one of 4 passes this test.
        if (const auto* tuple = let->destructure->get<syntax::Destructure::Tuple>();
            tuple && value.is(values::Kind::Array) && value.as_array().values.size() < tuple->count) {
          throw ExpressionError::with_category(fmt::format("This pattern needs {} values, but the array has {}.",
                                                           tuple->count, value.as_array().values.size()),
                                               ErrorCategory::Index, let->position);
        }
      }
      // The name is bound only after its value is evaluated, so the value can't read the new
      // binding. A name already present is replaced. The environment gets every binding for later
      // statements, while out.variables holds just those this run made, not the ones passed in.
      types.insert_or_assign(let->name, std::move(type));
      env.variables.insert_or_assign(let->name, value);
      out.variables.insert_or_assign(let->name, std::move(value));
      out.last_let = let->name;
    }

    // A script that ends in a declaration has no result, so the value, type and let name left by
    // an earlier statement are cleared. Variables bound on the way stay in the output.
    if (declarations.ends_with_declaration) {
      out.value = Value::blank();
      out.type = Type();
      out.last_let.reset();
    }
  } catch (ExpressionError& e) {
    // What the run warned before it failed goes with the error, after
    // what a run nested in this one may have put there.
    values::Warnings warnings = run_warnings(imports);
    warnings.add_all(std::move(e.warnings));
    e.warnings = std::move(warnings);
    throw;
  }
  out.warnings = run_warnings(imports);
  out.imported = std::move(imports.imported);
  return out;
}

}  // namespace zelk::eval
