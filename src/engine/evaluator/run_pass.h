// The run pass: a script text to an Evaluated outcome. It parses the text,
// makes the declaration pass once, then for each statement in turn checks
// the name, checks the type, evaluates and binds. The first error ends it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/namespaces/module_source.h"
#include "engine/parser/node.h"
#include "engine/runtime/evaluation.h"

namespace zelk::eval {

// Evaluated and run_script_with, which the schema's table building calls
// too, are declared in engine/runtime/evaluation.h.

// The body of run_script_with after parsing.
Evaluated run_statements(std::vector<syntax::Statement> statements, Variables variables, FunctionTable functions,
                         std::shared_ptr<const ModuleSource> modules,
                         const ImportedNames* earlier_imports = nullptr);

// A new session table holding every built-in entry (shared). Callers add
// their own entries (file functions) before handing it to a session.
FunctionTable default_functions();

}  // namespace zelk::eval
