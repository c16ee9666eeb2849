// Module namespaces as seen from expressions.
#include "engine/namespaces/namespace_lookup.h"

#include <fmt/format.h>

#include "engine/functions/function_spec.h"

namespace zelk::eval {

namespace {

// Recognises imported modules inside expressions through the function table, where a namespace is
// an entry whose shape is a module marker. The same lookup serves both the test of a node and the
// wording of a missing-member error, so the two agree on what counts as a namespace. An unknown
// name, an entry without a shape and a shape of another kind all give null, and callers must check
// for it.
const TypeShape::Module* module_marker(std::string_view name, const FunctionTable& functions) {
  const FunctionSpec* entry = functions.find(name);
  if (!entry || !entry->shape) return nullptr;
  return entry->shape->get<TypeShape::Module>();
}

}  // namespace

std::optional<std::string> namespace_of(const syntax::Node& node, const FunctionTable& functions) {
  const auto* name = node.get<syntax::Node::Name>();
  if (!name || !module_marker(name->name, functions)) return std::nullopt;
  return name->name;
}

values::ExpressionError no_such_member(std::string_view namespace_name, std::string_view member,
                                       const FunctionTable& functions, uint64_t position) {
  // With a marker for module "stats" under st, the error names "stats" and lists the marker's
  // members joined by commas; without one the list stays empty.
  const TypeShape::Module* marker = module_marker(namespace_name, functions);
  const std::string_view module = marker ? std::string_view(marker->module) : namespace_name;
  const std::string available = marker ? fmt::format("{}", fmt::join(marker->members, ", ")) : std::string();
  return values::ExpressionError(fmt::format("Module {} (imported as {}) has no member {}. Available: {}.",
                                             values::debug_quoted(module), namespace_name,
                                             values::debug_quoted(member), available),
                                 position);
}

}  // namespace zelk::eval
