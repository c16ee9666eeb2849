// The workspace record: opening, its answer to "workspace", and the prune
// that keeps the style cache to live tables.
#include "workspace/lib/workspace.h"

#include <nlohmann/json.hpp>

namespace zelk::workspace {

Workspace Workspace::open(std::filesystem::path root) {
  Workspace w;
  w.root = std::move(root);
  return w;
}

WorkspaceInfo Workspace::info() const {
  // Root names such as "." and "/" have no last component of their own.
  std::string name;
  std::filesystem::path path = root;
  if (path.filename().empty() && path.has_relative_path()) path = path.parent_path();  // "a/" names a
  const std::filesystem::path last = path.filename();
  if (!last.empty() && last != "." && last != "..") name = last.string();
  return {root.string(), name, std::string(kVersion), calendar_error};
}

void Workspace::prune_styles() {
  auto cache = style_cache.borrow();
  std::erase_if(*cache, [&](const auto& entry) { return !tables.contains(entry.first) && !views.contains(entry.first); });
}

const std::vector<std::string>& editable_types() {
  static const std::vector<std::string> types = {"text",     "int",  "decimal",  "currency", "tonnage",
                                                 "percent",  "date", "datetime", "time",     "boolean"};
  return types;
}

}  // namespace zelk::workspace
