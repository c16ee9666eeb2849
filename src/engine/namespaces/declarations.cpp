// The declaration pass, as far as it goes: redeclaration checks, the
// ends-with-declaration flag, and the statements left to run.
#include "engine/namespaces/declarations.h"

#include "engine/error/error.h"
#include "engine/evaluator/redeclaration.h"

namespace zelk::eval {

using syntax::Statement;
using syntax::StatementKind;

void Scope::insert(const std::string& name, const FunctionSpecRef& spec) {
  if (exports) exports->insert(name, spec);
  functions.insert(name, spec);
}

namespace {

bool is_declaration(const Statement& statement) {
  if (statement.kind() == StatementKind::Expr) return false;
  if (const auto* let = statement.get<syntax::Let>()) return let->is_constant;
  return true;
}

}  // namespace

Declarations declare_all(std::vector<Statement> statements, Scope& scope) {
  check_redeclarations(statements);
  Declarations out;
  out.ends_with_declaration = !statements.empty() && is_declaration(statements.back());
  for (Statement& statement : statements) {
    if (is_declaration(statement)) {
      throw values::ExpressionError::with_category("Declarations are not supported yet.", values::ErrorCategory::Type,
                                                   statement.position());
    }
    out.statements.push_back(std::move(statement));
  }
  (void)scope;
  return out;
}

}  // namespace zelk::eval
