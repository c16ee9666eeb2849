// Evaluator rules for literals, names and column references.
#include <string_view>

#include <fmt/format.h>

#include "engine/evaluator/evaluate.h"
#include "engine/functions/registry/shapes.h"
#include "engine/runtime/handed_variables.h"
#include "engine/runtime/function_spec.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;

Value evaluate_literal(const Node::Literal& literal, const Environment&, const RowMap*) { return literal.value; }

namespace {

// The key of a name's memo: its hash depends on nothing but its text.
constexpr uint64_t kNameHash = 1;

HashedName hashed(const std::string& name, const syntax::SiteCache& site) {
  syntax::SiteCache::Entry memo;
  if (site.read(kNameHash, memo)) return HashedName(name, memo.first);
  HashedName key(name);
  site.write({kNameHash, key.hash, 0, 0});
  return key;
}

}  // namespace

Value evaluate_name(const Node::Name& name, const Environment& env, const RowMap*, const syntax::SiteCache& site) {
  // A variable hides a function, constant or type of the same name.
  if (!env.variables.empty()) {
    if (auto it = env.variables.find(hashed(name.name, site)); it != env.variables.end())
      return HandedVariables::read(it->second);
  }
  if (FunctionSpecRef entry = env.functions.get(name.name)) {
    if (entry->signature) return Value::function(values::FunctionValue{*entry->signature, entry});
    if (!entry->shape) return Value::function(values::FunctionValue{Type::function_ref(name.name), entry});
    if (const auto* constant = entry->shape->get<TypeShape::Constant>()) return constant->read();
    // A module is no value: its name counts as unknown.
    if (!entry->shape->get<TypeShape::Module>()) return Value::type(type_from_shape(entry->name, *entry->shape));
  }
  throw ExpressionError::with_category(fmt::format("Unknown variable {}.", debug_quoted(name.name)),
                                       ErrorCategory::Name, name.position);
}

Value evaluate_column(const Node::Column& column, const Environment&, const RowMap* row,
                      const syntax::SiteCache& site) {
  if (!row) {
    throw ExpressionError(fmt::format("Row reference [{}] used outside row scope.", column.name), column.position);
  }
  // Every row of a table shares one key list: the slot found for the first
  // row holds for the rest.
  const RowKeys& keys = *row->keys();
  syntax::SiteCache::Entry memo;
  if (site.read(keys.id(), memo)) return row->read(memo.first);
  const auto slot = is_row_key(column.name) ? keys.slot(column.name) : keys.slot(row_key(column.name));
  if (slot) {
    site.write({keys.id(), *slot, 0, 0});
    return row->read(*slot);
  }
  throw ExpressionError(fmt::format("Unknown column {} in row scope.", debug_quoted(column.name)), column.position);
}

Value* handed_field_holder(const Node& target, std::string_view field, const Environment& env, const RowMap* row) {
  if (const auto* column = target.get<Node::Column>()) {
    if (!row || !row->hands_fields_over()) return nullptr;
    const RowKeys& keys = *row->keys();
    const auto slot = is_row_key(column->name) ? keys.slot(column->name) : keys.slot(row_key(column->name));
    return slot ? row->handed_field(*slot, field) : nullptr;
  }
  const auto* name = target.get<Node::Name>();
  if (!name) return nullptr;
  const auto it = env.variables.find(name->name);
  return it == env.variables.end() ? nullptr : HandedVariables::handed_field(it->second, field);
}

}  // namespace zelk::eval
