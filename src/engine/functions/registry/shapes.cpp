// Types of name markers and kind words of entries.
#include "engine/functions/registry/shapes.h"

#include "engine/functions/registry/helpers.h"

namespace zelk::eval {

using values::TypeParam;

// Turns a marker's shape into a Type, lists a table type's labelled columns, and words what an
// entry is. The type and the wording are each chosen by visiting the shape's variant, and both
// visits end in a catch-all branch.
Type type_from_shape(const std::string& name, const TypeShape& shape) {
  return std::visit(
      [&](const auto& s) -> Type {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, TypeShape::Struct>) {
          std::vector<TypeParam> params;
          params.reserve(s.fields.size());
          for (const auto& [field, type] : s.fields) params.emplace_back(field, type);
          return Type::make(name, std::move(params));
        } else if constexpr (std::is_same_v<S, TypeShape::Enum>) {
          return enum_type(name, s.error_set);
        } else if constexpr (std::is_same_v<S, TypeShape::Module>) {
          return Type::make("module", std::vector<TypeParam>{TypeParam(Type::flat(s.module))});
        } else if constexpr (std::is_same_v<S, TypeShape::Constant>) {
          return s.type();
        } else {
          // A new alternative that has a type member would land here without a compile error.
          return s.type;  // type alias, type variable
        }
      },
      shape.data);
}

std::vector<std::pair<std::string, Type>> table_fields(const Type& table) {
  std::vector<std::pair<std::string, Type>> out;
  if (!table.fields()) return out;
  // Unlabelled parameters are skipped, so a position in the result can differ from the one in
  // fields(): with labels a, none, b, the column b is at 1, not 2.
  for (const TypeParam& p : *table.fields())
    if (p.label) out.emplace_back(*p.label, p.type);
  return out;
}

std::string_view kind_word(const FunctionSpec& entry) {
  // Must come before the visit, which dereferences the shape.
  if (!entry.shape) return "a function";
  return std::visit(
      [](const auto& s) -> std::string_view {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, TypeShape::Struct>) return "a struct type";
        if constexpr (std::is_same_v<S, TypeShape::Enum>) return s.error_set ? "an error set" : "an enum type";
        if constexpr (std::is_same_v<S, TypeShape::Module>) return "a module";
        if constexpr (std::is_same_v<S, TypeShape::Constant>) return "a constant";
        if constexpr (std::is_same_v<S, TypeShape::TypeAlias>) return "a type alias";
        // Reached by whatever the tests above don't match, so a new alternative needs its own test
        // or it is called a type variable.
        return "a type variable";
      },
      entry.shape->data);
}

}  // namespace zelk::eval
