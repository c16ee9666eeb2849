// Loading a module written in the language: its source text is parsed and
// declared by the declaration pass in a table of its own, which starts with
// the importer's built-ins (never the importer's own functions, types or
// constants) and the module's native extras.
#include <fmt/format.h>

#include <algorithm>

#include "engine/error/error.h"
#include "engine/lexer/source_text.h"
#include "engine/namespaces/imports.h"
#include "engine/parser/parser.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ExpressionError;

namespace {

// The module's own table: the importer's built-ins, then the native extras.
// A generic user function has no signature either, so the test is the
// whole built-in test, not only "no signature and no shape".
FunctionTable module_table(const FunctionTable& importer, const ModuleMembers& extras) {
  FunctionTable table;
  for (const auto& [key, spec] : importer)
    if (spec->is_builtin() && key.find("::") == std::string::npos) table.insert(key, spec);
  for (const auto& [name, spec] : extras) table.insert(name, spec);
  return table;
}

// Keeps the module on the import chain while its text is declared.
class ChainLink {
 public:
  ChainLink(std::vector<std::string>& chain, const std::string& module) : chain_(chain) { chain_.push_back(module); }
  ~ChainLink() { chain_.pop_back(); }
  ChainLink(const ChainLink&) = delete;
  ChainLink& operator=(const ChainLink&) = delete;

 private:
  std::vector<std::string>& chain_;
};

}  // namespace

std::string text_location(std::string_view text, uint64_t position) {
  const syntax::LineColumn at = syntax::line_and_column(text, position);
  return fmt::format(" (line {}, column {})", at.line, at.column);
}

ModuleExports load_module_source(const std::string& module, std::string_view file_text, uint64_t position,
                                 const Scope& importer) {
  const std::string_view text = syntax::script_of_file(file_text);
  const ModuleMembers extras = importer.imports.standard->native_extras(module);
  FunctionTable table = module_table(importer.functions, extras);
  const VariableTypes no_variables;
  Declarations declared;
  try {
    ChainLink link(importer.imports.chain, module);
    Scope scope{syntax::Import::default_alias(module), table, no_variables, importer.imports, nullptr};
    // Test blocks are parsed and dropped: they never run on import.
    declared = declare_all(syntax::parse_script(std::string(text)), scope);
  } catch (ExpressionError& e) {
    const std::string location = e.position ? text_location(text, *e.position) : std::string();
    e.message = fmt::format("in module {}{}: {}", debug_quoted(module), location, e.message);
    e.position = position;
    throw;
  }

  ModuleExports exports;
  exports.name = module;
  exports.members = std::move(declared.declared);
  for (const auto& extra : extras) {
    const bool overridden = std::any_of(exports.members.begin(), exports.members.end(),
                                        [&](const auto& member) { return member.first == extra.first; });
    if (!overridden) exports.members.push_back(extra);
  }
  exports.reexported = std::move(declared.flat_imported);
  exports.qualified = std::move(declared.qualified);
  return exports;
}

}  // namespace zelk::eval
