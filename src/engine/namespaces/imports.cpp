// One import statement: the module is found in the pass's cache, among the
// native standard modules, as a stored standard source or, for a name that
// is no standard module's, in the project's module source; loaded once a pass; then its qualified entries are entered
// and it is bound by the import's form.
#include "engine/namespaces/imports.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/error/error.h"
#include "engine/functions/registry/redeclaration.h"
#include "engine/functions/registry/shapes.h"
#include "engine/namespaces/limits.h"
#include "engine/runtime/run_budget.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::ExpressionError;
using ModuleRef = std::shared_ptr<const ModuleExports>;

std::vector<std::string> member_names(const NamedSpecs& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& [name, spec] : entries) names.push_back(name);
  return names;
}

void Scope::insert_imported(const std::string& name, const FunctionSpecRef& spec, std::string_view module,
                            uint64_t position) {
  const bool script = !this->module;
  if (const FunctionSpecRef existing = functions.get(name); existing && !existing->is_builtin()) {
    if (existing == spec) return;
    if (script && imports.earlier_imports) {
      auto earlier = imports.earlier_imports->find(name);
      if (earlier != imports.earlier_imports->end() && earlier->second == module) {
        insert(name, spec);
        imports.imported.insert_or_assign(name, std::string(module));
        return;
      }
    }
    throw ExpressionError(fmt::format("{} from module {} is already declared as {}. Import the module with 'as NAME' "
                                      "to keep its members in their own namespace.",
                                      debug_quoted(name), debug_quoted(module), kind_word(*existing)),
                          position);
  }
  reject_declaration_name_collision(name, position, variables);
  insert(name, spec);
  if (script) imports.imported.insert_or_assign(name, std::string(module));
}

namespace {

const TypeShape::Module* module_marker(const FunctionSpec* entry) {
  return entry && entry->shape ? entry->shape->get<TypeShape::Module>() : nullptr;
}

std::vector<std::string> sorted_names(const NamedSpecs& entries) {
  std::vector<std::string> names = member_names(entries);
  std::sort(names.begin(), names.end());
  return names;
}

std::string standard_names() { return fmt::format("{}", fmt::join(kStandardModuleNames, ", ")); }

bool is_standard_name(std::string_view module) {
  return std::find(kStandardModuleNames.begin(), kStandardModuleNames.end(), module) != kStandardModuleNames.end();
}

// The source text of a module that is not native: stored, or the project's.
std::string module_text(const std::string& module, uint64_t position, const ImportContext& imports) {
  if (auto stored = imports.standard->stored_source(module)) return std::string(*stored);
  if (!imports.source) {
    throw ExpressionError::with_category(
        fmt::format("Unknown module {}. Available: {}.", debug_quoted(module), standard_names()),
        ErrorCategory::Import, position);
  }
  ModuleLoad load = imports.source->load(module);
  switch (load.status()) {
    case ModuleLoad::Status::Failed:
      throw ExpressionError::with_category(
          fmt::format("Couldn't load module {}: {}", debug_quoted(module), load.text()), ErrorCategory::Import,
          position);
    case ModuleLoad::Status::Missing:
      throw ExpressionError::with_category(
          fmt::format("Unknown module {}. Built-in modules: {}; and no project module has that name.",
                      debug_quoted(module), standard_names()),
          ErrorCategory::Import, position);
    case ModuleLoad::Status::TooLong:
    case ModuleLoad::Status::Found: break;
  }
  if (load.status() == ModuleLoad::Status::TooLong || load.text().size() > kMaxModuleBytes)
    throw ExpressionError(fmt::format("The {} module is too long.", debug_quoted(module)), position);
  return load.text();
}

// The module's exports, loaded once a pass; null for a flat import of a
// module already being loaded further up the chain, which is skipped.
ModuleRef resolve(const syntax::Import& import, bool flat, Scope& scope) {
  const std::string& module = import.module;
  ImportContext& imports = scope.imports;
  if (auto cached = imports.loaded.find(module); cached != imports.loaded.end()) return cached->second;
  if (std::find(imports.chain.begin(), imports.chain.end(), module) != imports.chain.end()) {
    if (flat) return nullptr;
    throw ExpressionError::with_category(
        fmt::format("Module {} is already being imported further up this chain; a namespaced import can't be part "
                    "of an import cycle.",
                    debug_quoted(module)),
        ErrorCategory::Import, import.position);
  }
  ModuleRef exports;
  if (auto members = imports.standard->native_members(module)) {
    exports = std::make_shared<const ModuleExports>(ModuleExports{module, std::move(*members), {}, {}});
  } else if (is_standard_name(module) && !imports.standard->stored_source(module)) {
    // A standard module whose members are not built yet is an empty module:
    // its name never reaches the project's files, so a project file of that
    // name cannot stand in for it.
    exports = std::make_shared<const ModuleExports>(ModuleExports{module, {}, {}, {}});
  } else {
    // Declaring a module is the check's own work, not worked out ahead of
    // the run: without it the script has no types. So a check whose
    // constants spent its time still declares the modules it imports (what
    // they evaluate is left to the run as the budget says, and reading one
    // is bounded by its text's size), and only a stop asked ends it.
    if (StopSignal::asked_here()) RunBudget::stop_here();
    const std::string text = module_text(module, import.position, imports);
    exports = std::make_shared<const ModuleExports>(load_module_source(module, text, import.position, scope));
  }
  imports.loaded.insert_or_assign(module, exports);
  return exports;
}

void bind_exposing(const syntax::Import& import, const std::vector<std::string>& names,
                   const ModuleExports& exports, Scope& scope) {
  for (const std::string& name : names) {
    if (name == "or" || name == "and" || name == "not") {
      throw ExpressionError::with_category(
          fmt::format("{0} is a keyword, so {1}'s {2} can only be used qualified: 'import {1} as {3}', then "
                      "'{3}::{2}(...)'.",
                      debug_quoted(name), debug_quoted(import.module), name,
                      syntax::Import::default_alias(import.module)),
          ErrorCategory::Name, import.position);
    }
    auto member = std::find_if(exports.members.begin(), exports.members.end(),
                               [&](const auto& entry) { return entry.first == name; });
    if (member == exports.members.end()) {
      throw ExpressionError(fmt::format("Module {} has no member {}. Available: {}.", debug_quoted(import.module),
                                        debug_quoted(name), fmt::join(sorted_names(exports.members), ", ")),
                            import.position);
    }
    scope.insert_imported(name, member->second, import.module, import.position);
  }
}

void bind_flat(const syntax::Import& import, const ModuleExports& exports, Scope& scope, Declarations& out) {
  const std::string& module = import.module;
  const std::string alias = syntax::Import::default_alias(module);
  if (module == "blob" || module == "bitstring") {
    throw ExpressionError::with_category(
        fmt::format("The {} module can't be imported flat; write 'import {} as {}' (or 'import {} exposing name, "
                    "...').",
                    debug_quoted(module), debug_quoted(module), alias, debug_quoted(module)),
        ErrorCategory::Import, import.position);
  }
  if (!scope.imports.warned_flat) {
    scope.imports.warned_flat = true;
    scope.imports.warnings.push_back(
        fmt::format("import {0} brings every member into scope unqualified; this is deprecated. Write 'import {0} "
                    "as {1}' and call '{1}::name(...)', or 'import {0} exposing name, ...' to keep specific names "
                    "unqualified.",
                    debug_quoted(module), alias));
  }
  // The default alias is bound only while nothing else holds the name.
  if (const FunctionSpec* taken = scope.functions.find(alias)) {
    const TypeShape::Module* marker = module_marker(taken);
    if (marker && marker->module == module) bind_namespace(alias, exports, import.position, scope);
  } else if (!scope.variables.contains(alias)) {
    bind_namespace(alias, exports, import.position, scope);
  }
  for (const NamedSpecs* list : {&exports.members, &exports.reexported}) {
    for (const auto& [name, spec] : *list) {
      scope.insert_imported(name, spec, module, import.position);
      out.flat_imported.emplace_back(name, spec);
    }
  }
}

}  // namespace

void bind_namespace(const std::string& namespace_name, const ModuleExports& exports, uint64_t position,
                    Scope& scope) {
  const TypeShape::Module* marker = module_marker(scope.functions.find(namespace_name));
  if (marker && marker->module == exports.name) return;
  reject_variable_name_collision(namespace_name, position, scope.functions);
  reject_declaration_name_collision(namespace_name, position, scope.variables);
  scope.insert(namespace_name,
               share(FunctionSpec::new_module(namespace_name, exports.name, member_names(exports.members))));
  for (const auto& [name, spec] : exports.members)
    scope.insert_imported(fmt::format("{}::{}", namespace_name, name), spec, exports.name, position);
}

void import_module(const syntax::Import& import, Scope& scope, Declarations& out) {
  const auto* alias = import.binding.get<syntax::ImportBinding::Alias>();
  const auto* exposing = import.binding.get<syntax::ImportBinding::Exposing>();
  const bool flat = !alias && !exposing;
  ModuleRef exports = resolve(import, flat, scope);
  if (!exports) return;  // a flat import of a module on the chain

  for (const auto& [name, spec] : exports->qualified) {
    if (!scope.functions.contains(name)) scope.insert(name, spec);
    out.qualified.emplace_back(name, spec);
  }
  if (alias)
    bind_namespace(alias->name, *exports, import.position, scope);
  else if (exposing)
    bind_exposing(import, exposing->names, *exports, scope);
  else
    bind_flat(import, *exports, scope, out);
}

}  // namespace zelk::eval
