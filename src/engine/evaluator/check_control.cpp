// Checker rules for the forms that bind names: closures, do blocks and
// catch. Each checks its parts against an extended copy of the variable
// types; nothing bound inside reaches the surrounding scope.
#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/evaluator/closures.h"
#include "engine/parser/tree_walks.h"

namespace zelk::eval {

// The body's type becomes the function's result type, and the parameter types keep their written
// order. The body is checked against a copy of the outer variables, so it can read them.
Type check_lambda(const Node::Lambda& lambda, const CheckScope& scope) {
  if (syntax::contains_try(*lambda.lambda.body)) {
    throw ExpressionError("try isn't supported inside a closure yet; use it in a fn whose return type includes error.",
                          lambda.position);
  }
  std::vector<Type> parameters;
  VariableTypes bound = scope.variables;
  for (const syntax::LambdaParam& param : lambda.lambda.params) {
    parameters.push_back(closure_parameter_type(param, scope.functions));
    // insert_or_assign lets a parameter hide an outer variable of the same name.
    bound.insert_or_assign(param.name, parameters.back());
  }
  Type result = check_types(*lambda.lambda.body, CheckScope{bound, scope.functions, scope.row_scope});
  return Type::function(std::move(parameters), std::move(result));
}

Type check_block(const Node::Block& block, const CheckScope& scope) {
  VariableTypes bound = scope.variables;
  // This scope is built once, before any binding is added, so the loop relies on it referring to
  // bound; with a copy, later bindings would stay invisible.
  const CheckScope inner{bound, scope.functions, scope.row_scope};
  for (const syntax::BlockBinding& binding : block.bindings) {
    Type type = check_types(*binding.value, inner);
    // Added only after its value was checked, so a binding sees the earlier ones but not itself: x
    // bound to x + 1 reads the outer x.
    bound.insert_or_assign(binding.name, std::move(type));
  }
  return check_types(*block.result, inner);
}

Type check_catch(const Node::Catch& node, const CheckScope& scope) {
  const Type value = check_types(*node.expr, scope);
  auto errors = value.errors();
  if (!errors) {
    throw ExpressionError(
        fmt::format("catch needs a value that may be an error (T | error), but this is {}.", value.to_string()),
        node.position);
  }
  Type fallback;
  if (node.error_name) {
    VariableTypes bound = scope.variables;
    // The handler's name gets only the error part of the value's type, not the whole union.
    bound.insert_or_assign(*node.error_name, *errors);
    fallback = check_types(*node.handler, CheckScope{bound, scope.functions, scope.row_scope});
  } else {
    fallback = check_types(*node.handler, scope);
  }
  auto rest = value.without_errors();
  // Nothing besides errors can come out of the value, so the fallback alone decides the type.
  if (!rest) return fallback;
  if (auto joined = Type::join(*rest, fallback)) return *joined;
  throw ExpressionError(fmt::format("catch's fallback must be {}, like the value it stands in for, not {}.",
                                    rest->to_string(), fallback.to_string()),
                        node.handler->position());
}

}  // namespace zelk::eval
