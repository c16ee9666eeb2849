// Running the same work on the fast path and on the evaluator alone
// (EvaluatorOnly), for the tests that compare the two: the value with its
// type, or the error with its message, position and category.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/fast_path/limits.h"
#include "engine/parser/parser.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/fast_path.h"
#include "engine/stdlib/text/text.h"
#include "engine/values/collection.h"

namespace zelk::eval::both_ways {

inline std::string error_outcome(const values::ExpressionError& e) {
  return fmt::format("error {} at {} ({})", e.message, e.position.value_or(0),
                     e.category ? static_cast<int>(*e.category) : -1);
}

inline Value evaluated(std::string_view text) {
  return evaluate_node(*syntax::parse(std::string(text)), Environment{{}, default_functions()}, nullptr);
}

// The built-ins, and the text module imported as tx: its members shared
// under the alias as an import binds them.
inline FunctionTable with_text_module() {
  FunctionTable functions = default_functions();
  std::vector<std::string> names;
  for (stdlib::ModuleMember& member : stdlib::text::members()) {
    names.push_back(member.name);
    functions.insert("tx::" + member.name, share(std::move(member.spec)));
  }
  functions.insert("tx", share(FunctionSpec::new_module("tx", "text", std::move(names))));
  return functions;
}

// `xs`: enough copies of the element for a map over them to take the fast
// path.
inline Environment with_elements(const Value& element) {
  static const FunctionTable functions = with_text_module();
  Environment env{{}, functions};
  std::vector<Value> elements(kMinFastElements, element);
  env.variables.emplace("xs", Value::array(values::Array::make(std::move(elements), values::type_of(element))));
  return env;
}

// The mapped array with its type, or the error.
inline std::string outcome(const syntax::Node& map, const Environment& env) {
  try {
    const Value mapped = evaluate_node(map, env, nullptr);
    return values::type_of(mapped).to_string() + " " + mapped.debug_text();
  } catch (const values::ExpressionError& e) {
    return error_outcome(e);
  }
}

// Each element's type and value, for comparing element by element.
inline std::string shown(std::span<const Value> elements) {
  std::string text;
  for (const Value& e : elements) text += values::type_of(e).to_string() + " " + e.debug_text() + "\n";
  return text;
}

// The fast path's own results over `xs`, or none when it gave up.
inline std::optional<std::string> fast_outcome(const syntax::Node& expression, const Environment& env) {
  const std::optional<std::vector<Value>> fast = fast_map(expression, env, env.variables.at("xs").as_array().values);
  if (!fast) return std::nullopt;
  return shown(*fast);
}

// map(xs, expression) over copies of the element gives what the evaluator
// alone gives, value for value or the same error; and the fast path itself
// either gives the evaluator's values or gives up.
inline void expect_map_both_ways(std::string_view text, std::string_view element_text,
                                 const Variables& variables = {}) {
  const auto map = syntax::parse(fmt::format("map(xs, {})", text));
  const auto expression = syntax::parse(std::string(text));
  Environment env = with_elements(evaluated(element_text));
  for (const auto& [name, value] : variables) env.variables.insert_or_assign(name, value);
  std::string reference;
  std::optional<std::string> reference_elements;
  {
    const EvaluatorOnly evaluator_only;
    reference = outcome(*map, env);
    if (!reference.starts_with("error")) reference_elements = shown(evaluate_node(*map, env, nullptr).as_array().values);
  }
  EXPECT_EQ(outcome(*map, env), reference) << text << " of " << element_text;
  const std::optional<std::string> fast = fast_outcome(*expression, env);
  if (!reference_elements) {
    EXPECT_FALSE(fast) << text << " of " << element_text << ": " << reference;
  } else if (fast) {
    EXPECT_EQ(*fast, *reference_elements) << text << " of " << element_text;
  }
}

// A script's value, or its error.
inline std::string script_outcome(std::string_view script) {
  try {
    return run_script_with(script, {}, default_functions(), nullptr).value.debug_text();
  } catch (const values::ExpressionError& e) {
    return error_outcome(e);
  }
}

// Each script gives the same value or error run by the evaluator alone and
// as it runs everywhere; `errors`: whether an error is what is expected.
inline void expect_scripts_both_ways(std::span<const std::string_view> scripts, bool errors = false) {
  for (std::string_view script : scripts) {
    std::string reference;
    {
      const EvaluatorOnly evaluator_only;
      reference = script_outcome(script);
    }
    EXPECT_EQ(reference.starts_with("error"), errors) << script << "\n" << reference;
    EXPECT_EQ(script_outcome(script), reference) << script;
  }
}

}  // namespace zelk::eval::both_ways
