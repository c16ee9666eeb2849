// Gathering what completion reads: built-in names, the project's files and
// modules, what the last successful run bound, and module members through
// the workspace's cache.
#include <algorithm>

#include "engine/evaluator/run_pass.h"
#include "engine/namespaces/module_source.h"
#include "engine/namespaces/standard_modules.h"
#include "files/functions/file_functions.h"
#include "workspace/edit/edit.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

Completions Workspace::complete(std::string_view source, uint64_t offset) {
  CompletionContext ctx;
  eval::FunctionTable table = eval::default_functions();
  file_bridge::register_functions(table);
  for (const auto& [name, spec] : table)
    if (name.find("::") == std::string::npos) ctx.functions.push_back(name);
  std::sort(ctx.functions.begin(), ctx.functions.end());

  if (!listed_files) files();
  for (const FileEntry& f : *listed_files)
    if (f.kind != "dir" && f.kind != "note") ctx.files.emplace_back(f.path, f.kind);
  for (std::string_view m : eval::kStandardModuleNames) ctx.modules.emplace_back(m);
  for (const auto& [path, kind] : ctx.files) {
    if (kind != "zelk") continue;
    // Only what an import reads as a module name is offered: a file's name
    // may hold anything, and a name the import refuses is never one to pick.
    const std::string_view module = eval::module_of_file(path);
    if (eval::is_module_name(module)) ctx.modules.emplace_back(module);
  }
  ctx.member_lookup = [this](const std::string& module) {
    try {
      return members(module);
    } catch (const Rejection&) {
      return std::vector<std::string>{};
    }
  };
  // The grid's own check for the references it writes.
  ctx.plain_column = edit::writes_column_reference;
  ctx.binding_types = binding_types;
  ctx.qualified_functions = type_member_names;
  return complete::complete(source, offset, ctx);
}

}  // namespace zelk::workspace
