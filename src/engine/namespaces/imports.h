// Imports: finding a module by name (a native standard module, a stored
// standard source, or a project module), loading and declaring it at most
// once a pass, and binding it in the importing scope under a namespace
// ('as'), member by member ('exposing') or flat.
#pragma once

#include <string_view>

#include "engine/namespaces/declarations.h"

namespace zelk::eval {

// Resolves, loads and binds one import statement; qualified entries go to
// `out.qualified`, flat members to `out.flat_imported`.
void import_module(const syntax::Import& import, Scope& scope, Declarations& out);

// The names of the entries, in their order.
std::vector<std::string> member_names(const NamedSpecs& entries);

// Binds the module under the namespace name: a module marker and every
// member as "namespace::member". Binding the same module again changes
// nothing.
void bind_namespace(const std::string& namespace_name, const ModuleExports& exports, uint64_t position,
                    Scope& scope);

// The module's source declared in a table of its own (the importer's
// built-ins and the module's native extras), its file's text read as a
// script file's (syntax::script_of_file); errors come back as
// "in module NAME (line L, column C): ..." at the import.
ModuleExports load_module_source(const std::string& module, std::string_view file_text, uint64_t position,
                                 const Scope& importer);

// " (line L, column C)" of a byte position of the text.
std::string text_location(std::string_view text, uint64_t position);

}  // namespace zelk::eval
