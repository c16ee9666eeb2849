// Evaluator rules for literals, names and column references.
#include <fmt/format.h>

#include "engine/evaluator/evaluate.h"
#include "engine/functions/registry/shapes.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;

Value evaluate_literal(const Node::Literal& literal, const Environment&, const RowMap*) { return literal.value; }

Value evaluate_name(const Node::Name& name, const Environment& env, const RowMap*) {
  // A variable hides a function, constant or type of the same name.
  if (auto it = env.variables.find(name.name); it != env.variables.end()) return it->second;
  if (FunctionSpecRef entry = env.functions.get(name.name)) {
    if (entry->signature) return Value::function(values::FunctionValue{*entry->signature, entry});
    if (!entry->shape) return Value::function(values::FunctionValue{Type::function_ref(name.name), entry});
    if (const auto* constant = entry->shape->get<TypeShape::Constant>()) return constant->value;
    // A module is no value: its name counts as unknown.
    if (!entry->shape->get<TypeShape::Module>()) return Value::type(type_from_shape(entry->name, *entry->shape));
  }
  throw ExpressionError::with_category(fmt::format("Unknown variable {}.", debug_quoted(name.name)),
                                       ErrorCategory::Name, name.position);
}

Value evaluate_column(const Node::Column& column, const Environment&, const RowMap* row) {
  if (!row) {
    throw ExpressionError(fmt::format("Row reference [{}] used outside row scope.", column.name), column.position);
  }
  const Value* cell = is_row_key(column.name) ? row->find(column.name) : row->find(row_key(column.name));
  if (cell) return *cell;
  throw ExpressionError(fmt::format("Unknown column {} in row scope.", debug_quoted(column.name)), column.position);
}

}  // namespace zelk::eval
