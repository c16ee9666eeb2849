// The program's own standard-module registry. The standard modules are not
// built yet: every name is unknown here, so an import of one falls through
// to the project's modules.
#include "engine/namespaces/standard_modules.h"

namespace zelk::eval {

namespace {

class NoStandardModules final : public StandardModules {
 public:
  std::optional<ModuleMembers> native_members(std::string_view) const override { return std::nullopt; }
  std::optional<std::string_view> stored_source(std::string_view) const override { return std::nullopt; }
  ModuleMembers native_extras(std::string_view) const override { return {}; }
};

}  // namespace

const StandardModules& standard_modules() {
  static const NoStandardModules registry;
  return registry;
}

}  // namespace zelk::eval
