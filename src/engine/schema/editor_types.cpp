// Column type names to types; the union with blank is the optional form.
#include "engine/schema/editor_types.h"

#include <algorithm>
#include <string>

namespace zelk::table_workbench {

using values::Type;

std::optional<Type> editor_type(std::string_view name) {
  const bool optional = name.ends_with('?');
  if (optional) name.remove_suffix(1);
  if (std::find(kEditorTypeNames.begin(), kEditorTypeNames.end(), name) == kEditorTypeNames.end()) return std::nullopt;
  if (!optional) return Type::flat(name);
  return Type::union_of({Type::flat(name), Type::flat(Type::kBlank)});
}

std::string_view editor_type_list() {
  // Built once, on the first call; being static, it outlives the call, so the returned view stays
  // valid.
  static const std::string list = [] {
    std::string out;
    for (std::string_view name : kEditorTypeNames) {
      if (!out.empty()) out += ", ";
      out += name;
    }
    return out;
  }();
  return list;
}

}  // namespace zelk::table_workbench
