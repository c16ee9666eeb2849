// The standard modules as the import machinery sees them: modules the
// program implements natively, modules whose source text it stores, and
// the native members added to the latter. The program's own registry is
// standard_modules(); a pass may be handed another (tests do).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/function_spec.h"
#include "engine/stdlib/registry.h"

namespace zelk::eval {

using ModuleMembers = std::vector<std::pair<std::string, FunctionSpecRef>>;

// The standard module names, in the order the unknown-module messages list them.
inline constexpr const auto& kStandardModuleNames = stdlib::kModuleNames;

class StandardModules {
 public:
  virtual ~StandardModules() = default;
  // The members of a module implemented natively only, in declaration
  // order; none for any other name.
  virtual std::optional<ModuleMembers> native_members(std::string_view module) const = 0;
  // The stored source text of a module written in the language; none for
  // any other name.
  virtual std::optional<std::string_view> stored_source(std::string_view module) const = 0;
  // The native members added to a module written in the language; empty for
  // any other name.
  virtual ModuleMembers native_extras(std::string_view module) const = 0;
};

// The program's own standard modules: the stdlib registry, each record's
// spec shared as it was built.
const StandardModules& standard_modules();

}  // namespace zelk::eval
