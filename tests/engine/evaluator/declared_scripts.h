// Scripts checked and run against hand-made declarations (entries of a
// function table) and session variables, for the rules that scripts cannot
// reach yet because they cannot declare what the rules read.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/error/error.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/passes.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/functions/columns/column_expression.h"

namespace zelk::eval {

struct ScriptCase {
  std::string_view script;
  std::string_view type;   // or the check error
  std::string_view value;  // or the run error
};

struct DeclaredScripts {
  Variables variables;
  FunctionTable functions;

  // The script's static type, or its check error's message.
  std::string check(std::string_view script) const {
    try {
      return check_script_with(script, variables, functions, nullptr).to_string();
    } catch (const values::ExpressionError& e) {
      return e.message;
    }
  }
  // The display text of the script's value, or its error's message.
  std::string run(std::string_view script) const {
    try {
      return values::format_result(run_script_with(script, variables, functions, nullptr).value);
    } catch (const values::ExpressionError& e) {
      return e.message;
    }
  }
  // The value in full (every cell, with its scale) and its type, or the
  // error: message, position and category. Two ways of computing a script
  // agree exactly when these agree.
  std::string full_outcome(std::string_view script) const {
    try {
      const Value v = run_script_with(script, variables, functions, nullptr).value;
      return values::type_of(v).to_string() + "\n" + v.debug_text();
    } catch (const values::ExpressionError& e) {
      return fmt::format("error {} at {} ({})", e.message, e.position.value_or(0),
                         e.category ? static_cast<int>(*e.category) : -1);
    }
  }
  // full_outcome with every row expression run row by row: the reference
  // the column paths are compared with.
  std::string per_row_outcome(std::string_view script) const {
    const eval::PerRowOnly per_row;
    return full_outcome(script);
  }
  void expect_cases(std::initializer_list<ScriptCase> cases) const {
    for (const ScriptCase& c : cases) {
      EXPECT_EQ(check(c.script), c.type) << c.script;
      EXPECT_EQ(run(c.script), c.value) << c.script;
    }
  }

  values::ExpressionError check_error(std::string_view script) const {
    return error_of(script, [&] { check_script_with(script, variables, functions, nullptr); });
  }
  values::ExpressionError run_error(std::string_view script) const {
    return error_of(script, [&] { run_script_with(script, variables, functions, nullptr); });
  }

  // The script's first expression evaluated without the check, to reach
  // what the checker refuses; `extra` adds or replaces variables.
  Value evaluate_unchecked(std::string_view text, Variables extra = {}) const {
    Variables vars = variables;
    for (auto& [name, value] : extra) vars.insert_or_assign(name, std::move(value));
    return evaluate_node(*expression(text), Environment{std::move(vars), functions}, nullptr);
  }
  values::ExpressionError unchecked_error(std::string_view text, Variables extra = {}) const {
    return error_of(text, [&] { evaluate_unchecked(text, std::move(extra)); });
  }

  static syntax::NodePtr expression(std::string_view text) {
    std::vector<syntax::Statement> statements = parse_statements(text);
    return statements.at(0).as<syntax::Statement::Expr>().expr;
  }

 private:
  template <class F>
  static values::ExpressionError error_of(std::string_view script, F&& f) {
    try {
      f();
    } catch (const values::ExpressionError& e) {
      return e;
    }
    ADD_FAILURE() << "no error for " << script;
    return values::ExpressionError();
  }
};

}  // namespace zelk::eval
