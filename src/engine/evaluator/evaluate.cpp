// The evaluator's entries: one dispatch over the node kinds, each kind handed
// to its family's function, and the child rule that positions errors. A new
// family adds its file and one line here.
#include "engine/evaluator/evaluate.h"

#include <stdexcept>

#include "engine/generics/generics.h"
#include "engine/runtime/run_budget.h"
#include "engine/runtime/stack_growth.h"

namespace zelk::eval {

using syntax::NodeKind;

std::optional<Type> bound_in(const Type& proved, const Environment& env) {
  std::vector<Type> variables;
  type_vars_in(proved, variables);
  TypeBindings bindings;
  for (const Type& variable : variables) {
    std::optional<TypeVarReading> reading = as_type_var(variable);
    if (!reading) return std::nullopt;
    auto it = env.variables.find("%" + reading->name);
    if (it == env.variables.end() || !it->second.is(values::Kind::Type)) return std::nullopt;
    bindings.insert_or_assign(reading->name, it->second.as_type());
  }
  return substitute(proved, bindings);
}

namespace {

// The type the running generic function bound a type variable to (%T), or
// null.
const Type* bound_variable(const Type& variable, const Environment& env) {
  const auto& params = variable.fields();
  if (!params || params->empty()) return nullptr;
  const std::string& name = params->front().type.name();
  char key[64];
  if (name.size() + 1 > sizeof key) return nullptr;
  key[0] = '%';
  name.copy(key + 1, name.size());
  auto it = env.variables.find(std::string_view(key, name.size() + 1));
  if (it == env.variables.end() || !it->second.is(values::Kind::Type)) return nullptr;
  return &it->second.as_type();
}

// Whether `held` is what `proved` says with its type variables bound,
// told without building the bound type.
bool same_when_bound(const Type& proved, const Type& held, const Environment& env) {
  if (proved.same_node(held)) return true;
  if (proved.name() == Type::kTypeVar) {
    const Type* bound = bound_variable(proved, env);
    return bound && (bound->same_node(held) || *bound == held);
  }
  if (proved.name() != held.name() || proved.error_set() != held.error_set()) return false;
  const auto& want = proved.fields();
  const auto& have = held.fields();
  if (!want || !have) return !want && !have;
  if (want->size() != have->size()) return false;
  for (size_t i = 0; i < want->size(); ++i)
    if ((*want)[i].label != (*have)[i].label || !same_when_bound((*want)[i].type, (*have)[i].type, env)) return false;
  return true;
}

// Whether the value's element (or column) types are already those of a
// proved type that names type variables, as the common case of a generic
// function's collections is told apart cheaply.
bool fits_when_bound(const Value& value, const Type& proved, const Environment& env) {
  const auto& fields = proved.fields();
  if (!fields) return false;
  switch (value.kind()) {
    case values::Kind::Array:
      return proved.name() == "array" && fields->size() == 1 &&
             same_when_bound(fields->front().type, value.as_array().element_type, env);
    case values::Kind::Column:
      return proved.name() == "column" && fields->size() == 1 &&
             same_when_bound(fields->front().type, value.as_column().element_type, env);
    case values::Kind::Table: {
      const auto& schema = value.as_table().schema;
      if (proved.name() != Type::kTable || fields->size() != schema.size()) return false;
      // A table's columns fit by name and type at each place: one in
      // another place is put where the type names it.
      for (size_t c = 0; c < schema.size(); ++c)
        if ((*fields)[c].label != schema[c].first || !same_when_bound((*fields)[c].type, schema[c].second, env))
          return false;
      return true;
    }
    default: return false;
  }
}

// The value of a node that makes one, given the type the check proved for
// the node where the value holds a narrower one (checked_type.h): an array
// of results typed int | error that all happen to be ints still takes an
// error later, as the check allowed.
void give_proved_type(const syntax::CheckedType::Proved& proved, Value& value, const Environment& env) {
  if (!proved.generic) {
    values::adopt_proved_type(value, *proved.type);
  } else if (fits_when_bound(value, *proved.type, env)) {
    return;
  } else if (std::optional<Type> bound = bound_in(*proved.type, env)) {
    values::adopt_proved_type(value, *bound);
  }
}

Value dispatch_plain(const Node& node, const Environment& env, const RowMap* row) {
  switch (node.kind()) {
    case NodeKind::Literal: return evaluate_literal(node.as<Node::Literal>(), env, row);
    case NodeKind::Name: return evaluate_name(node.as<Node::Name>(), env, row, node.cache);
    case NodeKind::Column: return evaluate_column(node.as<Node::Column>(), env, row, node.cache);
    case NodeKind::Unary: return evaluate_unary(node.as<Node::Unary>(), env, row);
    case NodeKind::Binary: return evaluate_binary(node.as<Node::Binary>(), env, row);
    case NodeKind::Member: return evaluate_member(node.as<Node::Member>(), env, row, node.cache);
    case NodeKind::Call: return evaluate_call(node.as<Node::Call>(), env, row, node.cache);
    case NodeKind::MethodCall: return evaluate_method_call(node.as<Node::MethodCall>(), env, row);
    case NodeKind::StructLiteral: return evaluate_struct_literal(node.as<Node::StructLiteral>(), env, row);
    case NodeKind::Match: return evaluate_match(node.as<Node::Match>(), env, row);
    case NodeKind::Lambda: return evaluate_lambda(node.as<Node::Lambda>(), node.checked, env, row);
    case NodeKind::Block: return evaluate_block(node.as<Node::Block>(), env, row);
    case NodeKind::Catch: return evaluate_catch(node.as<Node::Catch>(), env, row);
  }
  throw std::logic_error("internal error: entered unreachable code: a node kind without an evaluator rule");
}

// A node the check proved a type with element or column types for: its
// value, given that type.
[[gnu::noinline]] Value dispatch_proved(const Node& node, const Environment& env, const RowMap* row) {
  Value value = dispatch_plain(node, env, row);
  if (const syntax::CheckedType::Proved proved = node.checked.get()) give_proved_type(proved, value, env);
  return value;
}

// Nodes that read a value (a literal, a variable, a cell) or make a closure
// never keep a proved type and pass their value on as it is; the others
// look for one (a load and a branch) and take the proved path out of line.
[[gnu::always_inline]] inline Value dispatch(const Node& node, const Environment& env, const RowMap* row) {
  switch (node.kind()) {
    case NodeKind::Literal: return evaluate_literal(node.as<Node::Literal>(), env, row);
    case NodeKind::Name: return evaluate_name(node.as<Node::Name>(), env, row, node.cache);
    case NodeKind::Column: return evaluate_column(node.as<Node::Column>(), env, row, node.cache);
    case NodeKind::Lambda: return evaluate_lambda(node.as<Node::Lambda>(), node.checked, env, row);
    case NodeKind::Unary:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_unary(node.as<Node::Unary>(), env, row);
    case NodeKind::Binary:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_binary(node.as<Node::Binary>(), env, row);
    case NodeKind::Member:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_member(node.as<Node::Member>(), env, row, node.cache);
    case NodeKind::Call:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_call(node.as<Node::Call>(), env, row, node.cache);
    case NodeKind::MethodCall:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_method_call(node.as<Node::MethodCall>(), env, row);
    case NodeKind::StructLiteral:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_struct_literal(node.as<Node::StructLiteral>(), env, row);
    case NodeKind::Match:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_match(node.as<Node::Match>(), env, row);
    case NodeKind::Block:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_block(node.as<Node::Block>(), env, row);
    case NodeKind::Catch:
      if (node.checked.get()) [[unlikely]] break;
      return evaluate_catch(node.as<Node::Catch>(), env, row);
  }
  return dispatch_proved(node, env, row);
}

// Whether a node of the kind makes its value (rather than reading one or
// passing on a child's), so that a run budget spends its size.
bool makes_value(NodeKind kind) {
  switch (kind) {
    case NodeKind::Unary:
    case NodeKind::Binary:
    case NodeKind::Member:
    case NodeKind::Call:
    case NodeKind::MethodCall:
    case NodeKind::StructLiteral:
      return true;
    default:
      return false;
  }
}

Value budgeted(RunBudget& budget, const Node& node, const Environment& env, const RowMap* row) {
  budget.spend_step();
  Value value = with_enough_stack([&] { return dispatch(node, env, row); });
  if (makes_value(node.kind())) budget.spend_value(value);
  return value;
}

}  // namespace

std::optional<Type> proved_type_of(const Node& node, const Environment& env) {
  const syntax::CheckedType::Proved proved = node.checked.get();
  if (!proved) return std::nullopt;
  if (!proved.generic) return *proved.type;
  return bound_in(*proved.type, env);
}

Value evaluate_node_inner(const Node& node, const Environment& env, const RowMap* row) {
  if (RunBudget* budget = RunBudget::current()) [[unlikely]]
    return budgeted(*budget, node, env, row);
  return with_enough_stack([&] { return dispatch(node, env, row); });
}

Value evaluate_node(const Node& node, const Environment& env, const RowMap* row) {
  try {
    return evaluate_node_inner(node, env, row);
  } catch (ExpressionError& e) {
    e.at_if_unset(node.position());
    throw;
  }
  throw std::logic_error("internal error: entered unreachable code: a node kind without an evaluator rule");
}

}  // namespace zelk::eval
