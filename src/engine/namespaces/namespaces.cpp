// Namespace questions of the checker and the evaluator.
#include "engine/namespaces/namespaces.h"

#include <fmt/format.h>

namespace zelk::eval {

using values::debug_quoted;

namespace {

// Answers namespace questions by reading the module marker stored as the shape of a function table
// entry. One null-tolerant helper does the reading, so the result of a table lookup can be passed
// straight in, found or not. From the marker come the module's own name and its member list, which
// may be bound under a different namespace name.
const TypeShape::Module* module_shape(const FunctionSpec* entry) {
  return entry && entry->shape ? entry->shape->get<TypeShape::Module>() : nullptr;
}

}  // namespace

std::optional<std::string> namespace_of(const syntax::Node& node, const FunctionTable& functions) {
  const auto* name = node.get<syntax::Node::Name>();
  if (!name || !module_shape(functions.find(name->name))) return std::nullopt;
  return name->name;
}

Type module_type(const FunctionSpec& entry) {
  // An entry marking module "stats" becomes the type module with the single parameter stats,
  // whatever alias the import gave it.
  if (const auto* module = module_shape(&entry))
    return Type::make("module", std::vector<values::TypeParam>{values::TypeParam(Type::flat(module->module))});
  return Type::flat("module");
}

values::ExpressionError no_such_member(std::string_view namespace_name, std::string_view member,
                                       const FunctionTable& functions, uint64_t position) {
  // A null marker is allowed here: the namespace name is then quoted as the module and the list of
  // available members is empty.
  const TypeShape::Module* module = module_shape(functions.find(namespace_name));
  std::string available = module ? fmt::format("{}", fmt::join(module->members, ", ")) : std::string();
  return values::ExpressionError(
      fmt::format("Module {} (imported as {}) has no member {}. Available: {}.",
                  debug_quoted(module ? std::string_view(module->module) : namespace_name),
                  values::message_text(namespace_name),
                  debug_quoted(member), available),
      position);
}

}  // namespace zelk::eval
