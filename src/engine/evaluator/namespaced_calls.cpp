// Calls into module namespaces: m::f(args) on an imported module, the two
// introspection calls on a module, and the error for a namespaced name that
// nothing answers.
#include <fmt/format.h>

#include "engine/evaluator/calls.h"
#include "engine/namespaces/namespaces.h"

namespace zelk::eval {

// No value means the call is not an introspection of a module, and the caller has to handle it
// some other way. The argument is only looked up as a namespace, not evaluated.
std::optional<Value> module_introspection(const Call& call, const FunctionTable& functions) {
  if ((call.name != "type_of" && call.name != "members") || call.args.size() != 1) return std::nullopt;
  auto ns = namespace_of(*call.args.front(), functions);
  if (!ns) return std::nullopt;
  // Dereferenced without a test: this relies on namespace_of naming only entries that are in the
  // table, and the loop below relies on their having a Module shape.
  const FunctionSpec& entry = *functions.find(*ns);
  if (call.name == "type_of") return Value::type(module_type(entry));
  std::vector<Value> names;
  for (const std::string& member : entry.shape->get<TypeShape::Module>()->members) names.push_back(Value::text(member));
  return Value::array(values::Array{std::move(names), Type::flat("text")});
}

// Turns m::f(args) into a plain call of the table key "m::f", with the module itself not passed as
// an argument. Once the target is a module, an unknown member throws instead of returning no
// value.
std::optional<Call> namespaced_call(const Node::MethodCall& method, const FunctionTable& functions) {
  auto ns = namespace_of(*method.target, functions);
  if (!ns) return std::nullopt;
  std::string key = fmt::format("{}::{}", *ns, method.name);
  if (!functions.contains(key)) throw no_such_member(*ns, method.name, functions, method.position);
  return Call{std::move(key), method.args, method.position};
}

ExpressionError unknown_namespaced_function(std::string_view name, const FunctionTable& functions,
                                            uint64_t position) {
  // The name must contain "::". For "stats::mean" the split is 5, so the namespace is "stats" and
  // the member starts at 7, "mean".
  const size_t split = name.find("::");
  const std::string_view ns = name.substr(0, split);
  const FunctionSpec* entry = functions.find(ns);
  if (entry && entry->shape && entry->shape->get<TypeShape::Module>())
    return no_such_member(ns, name.substr(split + 2), functions, position);
  return ExpressionError::with_category(
      fmt::format("Unknown function: {}(). {} isn't an imported module —{}import it with 'import \"{}\" as {}'.",
                  values::message_text(name), values::debug_quoted(ns), std::string(14, ' '), values::message_text(ns),
                  values::message_text(ns)),
      values::ErrorCategory::Name, position);
}

}  // namespace zelk::eval
