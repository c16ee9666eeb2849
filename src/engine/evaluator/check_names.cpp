// Checker rules for literals, names and column references.
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/evaluator/error_sets.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;

Type check_literal(const Node::Literal& literal, const CheckScope&) { return values::type_of(literal.value); }

// A variable wins over a table entry of the same name, so the constant, module and function rules
// apply only when no variable is found.
Type check_name(const Node::Name& name, const CheckScope& scope) {
  const auto variable = scope.variables.find(name.name);
  const bool is_variable = variable != scope.variables.end();
  const FunctionSpec* entry = scope.functions.find(name.name);

  if (!is_variable && entry) {
    if (entry->shape) {
      if (const auto* constant = entry->shape->get<TypeShape::Constant>()) return constant->type();
      if (entry->shape->get<TypeShape::Module>()) {
        const std::string& n = name.name;
        throw ExpressionError(fmt::format("{} is a module, not a value; use its members as{}'{}::name', or inspect "
                                          "it with type_of({}) / members({}).",
                                          debug_quoted(n), std::string(38, ' '), n, n, n),
                              name.position);
      }
    } else if (!entry->signature) {
      // The call's result is unused; it stands here so that it runs before a plain function's name
      // is given a type.
      function_value_allowed(*entry, name.position);
    }
  }
  if (is_variable) return variable->second;
  if (entry) {
    // The signature is looked at before the shape. An entry with neither becomes a reference to
    // the function by name, and one with a shape but no signature is typed as a type; constants
    // and modules have already left above.
    if (entry->signature) return *entry->signature;
    if (!entry->shape) return Type::function_ref(name.name);
    return Type::flat("type");
  }
  throw ExpressionError::with_category(fmt::format("Unknown variable {}.", debug_quoted(name.name)),
                                       ErrorCategory::Name, name.position);
}

Type check_column(const Node::Column& column, const CheckScope& scope) {
  // No row scope at all means the column is used outside a row expression, which is a different
  // mistake from naming a column the row lacks, so the two get separate messages.
  if (!scope.row_scope) {
    throw ExpressionError(
        fmt::format("[{}] can only be used inside a row/element expression (filter()/extend()/sort() on a table, "
                    "or map()/filter()/reduce()/any()/all()/sort() on an array or column).",
                    column.name),
        column.position);
  }
  // Look up through row_key, not the written name; the messages show the name as written.
  if (auto it = scope.row_scope->find(row_key(column.name)); it != scope.row_scope->end()) return it->second;
  throw ExpressionError::with_category(
      fmt::format("Unknown column {} in this row scope.", debug_quoted(column.name)), ErrorCategory::Name,
      column.position);
}

}  // namespace zelk::eval
