/*
 * Splits a script into preparation and one repeatable evaluation. The constructor parses and
 * declares the text, then checks and runs the statements in order, each binding feeding the ones
 * after it, and stops short of running the last. run evaluates that remaining expression against
 * the stored environment, and result_check turns its value into a short text for comparison.
 */
#include "timed_script.h"

#include <stdexcept>

#include "engine/error/error.h"
#include "engine/evaluator/check.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/passes.h"
#include "engine/formatting/format.h"

namespace zelk::peers {

using values::ErrorCategory;
using values::ExpressionError;
using values::Value;

namespace {

// Fills in the position and category only where the error has none, so a more precise place set
// deeper in the expression is kept.
Value evaluate_statement(const syntax::Node& expr, const eval::Environment& env) {
  try {
    return eval::evaluate_node_inner(expr, env, nullptr);
  } catch (ExpressionError& e) {
    e.at_if_unset(expr.position());
    e.category_if_unset(ErrorCategory::Value);
    throw;
  }
}

}  // namespace

TimedScript::TimedScript(std::string_view text, const eval::Variables& variables, const eval::FunctionTable& functions)
    : env_{variables, functions} {
  values::catch_internal([&] {
    eval::VariableTypes types;
    for (const auto& [name, value] : env_.variables) types.insert_or_assign(name, values::type_of(value));
    eval::ImportContext imports;
    eval::Scope scope{std::nullopt, env_.functions, types, imports, nullptr};
    declarations_ =
        eval::defaulting(ErrorCategory::Type, [&] { return eval::declare_all(eval::parse_statements(text), scope); });
    auto& statements = declarations_.statements;
    if (statements.empty() || !statements.back().get<syntax::Statement::Expr>() || declarations_.ends_with_declaration)
      throw std::runtime_error("a timed script must end with an expression");
    for (const syntax::Statement& statement : statements) {
      const auto* expr = statement.get<syntax::Statement::Expr>();
      const syntax::Node& node = expr ? *expr->expr : *statement.get<syntax::Let>()->value;
      values::Type type = eval::defaulting(ErrorCategory::Type,
                                           [&] { return eval::check_types(node, types, env_.functions, nullptr); });
      // The last statement is found by address, after its check but before its evaluation. The
      // kept pointer leads into declarations_, which must therefore live, unchanged, as long as
      // this object.
      if (&statement == &statements.back()) {
        last_ = &node;
        break;
      }
      Value value = evaluate_statement(node, env_);
      if (const auto* let = statement.get<syntax::Let>()) {
        // The type and the value are bound together, so later statements are checked and evaluated
        // against the same binding; a repeated name replaces the earlier one.
        types.insert_or_assign(let->name, std::move(type));
        env_.variables.insert_or_assign(let->name, std::move(value));
      }
    }
    // Drops warnings raised during preparation, so they do not mix with those of the timed runs.
    values::clear_warnings();
  });
}

Value TimedScript::run() const {
  return values::catch_internal([&] { return evaluate_statement(*last_, env_); });
}

std::string result_check(const Value& result) {
  if (result.is(values::Kind::Table)) return std::to_string(result.as_table().row_count());
  if (result.is(values::Kind::Array)) return std::to_string(result.as_array().values.size());
  if (result.is(values::Kind::Lazy)) throw std::runtime_error("the result is a lazy sequence, left unevaluated");
  std::string text = values::format_result(result);
  std::erase(text, ',');  // thousands separators
  return text;
}

}  // namespace zelk::peers
