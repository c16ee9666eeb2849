// The declaration pass: before a script's statements are checked or run, it
// carries out the declarations among them and hands back the statements
// left to run (lets and expressions, in script order).
//
// Types (structs, enums, error sets, aliases) are registered first, in
// sweeps so that one may name another declared after it; then constants, in
// the order their initialisers need; then a stub for every function, so
// that any body may call any function of the pass; then the complete
// functions and impl blocks in dependency order. Imports come before all
// of them (imports.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/function_spec.h"
#include "engine/namespaces/module_source.h"
#include "engine/namespaces/standard_modules.h"
#include "engine/parser/node.h"

namespace zelk::eval {

using NamedSpecs = std::vector<std::pair<std::string, FunctionSpecRef>>;

// What a loaded module offers its importers; shared by every importer of
// one pass.
struct ModuleExports {
  std::string name;       // as written in the import
  NamedSpecs members;     // its public entries, in order
  NamedSpecs reexported;  // what it imported flat itself
  NamedSpecs qualified;   // its types as module::Type, its methods, its imports' qualified entries
};

// The import state of one declaration pass, shared by every module it loads.
struct ImportContext {
  std::vector<std::string> chain;     // modules being imported, outermost first
  std::vector<std::string> warnings;  // raised by the pass, first in the run's warnings
  StringMap<std::shared_ptr<const ModuleExports>> loaded;
  std::shared_ptr<const ModuleSource> source;  // project modules; none: only built-in ones
  const StandardModules* standard = &standard_modules();
  bool warned_flat = false;  // the flat-import warning is given once a pass
  // What earlier runs of the session imported, and what this pass's script
  // imports (module scopes record nothing).
  const ImportedNames* earlier_imports = nullptr;
  ImportedNames imported;

  explicit ImportContext(std::shared_ptr<const ModuleSource> modules = nullptr,
                         const ImportedNames* earlier = nullptr)
      : source(std::move(modules)), earlier_imports(earlier) {}
};

// Where the pass puts what it declares.
struct Scope {
  std::optional<std::string> module;  // the namespace of a module being declared; none for a script
  FunctionTable& functions;           // filled in place
  const VariableTypes& variables;     // the session's variables, read only
  ImportContext& imports;
  FunctionTable* exports = nullptr;  // receives every name the pass adds, when present

  // Enters the function into the export table (when there is one) and the table;
  // a later insertion of a name wins.
  void insert(const std::string& name, const FunctionSpecRef& spec);
  // Enters a member of module `module` under the name. A built-in of that
  // name gives way; the very same entry is kept; so does, in a script, an
  // entry an earlier run of the session imported from the same module (a
  // session running a script twice gives the same answer twice); any other
  // entry clashes.
  void insert_imported(const std::string& name, const FunctionSpecRef& spec, std::string_view module,
                       uint64_t position);
};

struct Declarations {
  std::vector<syntax::Statement> statements;  // lets (not const) and expressions, in order
  NamedSpecs declared;       // types, constants and functions under their bare names
  NamedSpecs qualified;      // module::Type, methods, imported modules' qualified entries
  NamedSpecs flat_imported;  // members brought in by flat imports
  bool ends_with_declaration = false;  // the last statement is a declaration or a const
};

// Takes the statements over; throws the first error (often without a
// category: the callers give their own default).
Declarations declare_all(std::vector<syntax::Statement> statements, Scope& scope);

}  // namespace zelk::eval
