// The run pass: a script text to an Evaluated outcome. It parses the text,
// makes the declaration pass once, then for each statement in turn checks
// the name, checks the type, evaluates and binds. The first error ends it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/environment.h"
#include "engine/namespaces/module_source.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// The outcome of a run.
struct Evaluated {
  Value value;             // of the last statement; blank when none ran or the script ends with a declaration
  Variables variables;     // only the names this script's lets bound, with their last values
  FunctionTable functions;  // only what this script's declarations and imports added
  Type type;               // of the last statement; blank like the value
  std::vector<std::string> warnings;  // of this run, each once, in order of first occurrence
  std::optional<std::string> last_let;  // the name bound by the last statement, when it is a let
  ImportedNames imported;  // the names this script's imports bound member by member, with their module
};

// Runs the script with the variables and function table given (both taken
// over) and an optional module source; `earlier_imports` are the names
// earlier runs of a session imported (ImportedNames). Texts over
// kMaxScriptBytes are refused; unexpected failures become the Internal
// error. A run nested in another on the same thread leaves the outer run's
// warnings in place.
Evaluated run_script_with(std::string_view text, Variables variables, FunctionTable functions,
                          std::shared_ptr<const ModuleSource> modules,
                          const ImportedNames* earlier_imports = nullptr);

// The body of run_script_with after parsing.
Evaluated run_statements(std::vector<syntax::Statement> statements, Variables variables, FunctionTable functions,
                         std::shared_ptr<const ModuleSource> modules,
                         const ImportedNames* earlier_imports = nullptr);

// A new session table holding every built-in entry (shared). Callers add
// their own entries (file functions) before handing it to a session.
FunctionTable default_functions();

}  // namespace zelk::eval
