// The program's own standard-module registry, as the import machinery asks
// it: the stdlib registry's records, each spec shared as it was built.
#include "engine/namespaces/standard_modules.h"

namespace zelk::eval {

namespace {

ModuleMembers shared(stdlib::Members records) {
  ModuleMembers members;
  members.reserve(records.size());
  for (stdlib::ModuleMember& record : records) members.emplace_back(std::move(record.name), share(std::move(record.spec)));
  return members;
}

class ProgramModules final : public StandardModules {
 public:
  std::optional<ModuleMembers> native_members(std::string_view module) const override {
    auto records = stdlib::native_members(module);
    if (!records) return std::nullopt;
    return shared(std::move(*records));
  }
  std::optional<std::string_view> stored_source(std::string_view module) const override {
    return stdlib::stored_source(module);
  }
  ModuleMembers native_extras(std::string_view module) const override {
    return shared(stdlib::native_extras(module));
  }
};

}  // namespace

const StandardModules& standard_modules() {
  static const ProgramModules registry;
  return registry;
}

}  // namespace zelk::eval
