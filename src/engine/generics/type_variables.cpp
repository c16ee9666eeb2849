// Building, reading, finding and replacing type variables inside types.
#include <algorithm>

#include "engine/generics/generics.h"

namespace zelk::eval {

using values::TypeParam;

namespace {

// Packs a type variable's name, capabilities and accepted types into an ordinary Type, reads them
// back, and finds or replaces such variables inside other types. type_var and as_type_var are the
// two ends of one layout and must change together. The searches collect variables through
// type_vars_in, which stops at each variable, so those among its accepted types are not reported.
// substitute rebuilds a type from the inside out using a call's bindings.
bool has_params(const Type& t) { return t.fields() && !t.fields()->empty(); }

Type list_of(std::vector<TypeParam> items) { return Type::make("list", std::move(items)); }

}  // namespace

Type type_var(std::string_view name, std::vector<std::string> supports, std::vector<Type> accepts) {
  if (std::find(supports.begin(), supports.end(), "ordered") != supports.end() &&
      std::find(supports.begin(), supports.end(), "equal") == supports.end())
    supports.emplace_back("equal");
  // Sorting brings duplicates together for unique to drop and gives equal sets one form: ordered,
  // add, add becomes add, equal, ordered.
  std::sort(supports.begin(), supports.end());
  supports.erase(std::unique(supports.begin(), supports.end()), supports.end());
  std::vector<TypeParam> words;
  for (const std::string& w : supports) words.emplace_back(Type::flat(w));
  std::vector<TypeParam> accepted;
  for (Type& a : accepts) accepted.emplace_back(std::move(a));
  std::vector<TypeParam> params;
  // as_type_var reads these three by index, not by label, so their order is fixed.
  params.emplace_back(std::string("name"), Type::flat(name));
  params.emplace_back(std::string("supports"), list_of(std::move(words)));
  params.emplace_back(std::string("accepts"), list_of(std::move(accepted)));
  return Type::make(std::string(Type::kTypeVar), std::move(params));
}

std::optional<TypeVarReading> as_type_var(const Type& t) {
  if (t.name() != Type::kTypeVar || !has_params(t)) return std::nullopt;
  const auto& params = *t.fields();
  TypeVarReading out;
  out.name = params[0].type.name();
  if (params.size() > 1 && params[1].type.fields()) {
    for (const TypeParam& w : *params[1].type.fields()) out.supports.push_back(w.type.name());
  }
  if (params.size() > 2 && params[2].type.fields()) {
    for (const TypeParam& a : *params[2].type.fields()) out.accepts.push_back(a.type);
  }
  return out;
}

bool mentions_type_var(const Type& t) { return t.names_type_var(); }

void type_vars_in(const Type& t, std::vector<Type>& out) {
  if (t.name() == Type::kTypeVar) {
    if (!values::contains_type(out, t)) out.push_back(t);
    return;
  }
  if (!t.fields()) return;
  for (const TypeParam& p : *t.fields()) type_vars_in(p.type, out);
}

bool mentions(const Type& t, const Type& variable) {
  std::vector<Type> found;
  type_vars_in(t, found);
  return values::contains_type(found, variable);
}

std::string display(const Type& t) {
  if (auto variable = as_type_var(t)) return variable->name;
  return t.to_string();
}

Type substitute(const Type& t, const TypeBindings& bindings) {
  if (auto variable = as_type_var(t)) {
    // The bound type is returned as it is, without replacing variables inside it.
    if (auto it = bindings.find(variable->name); it != bindings.end()) return it->second;
    return Type::flat(variable->name);
  }
  if (!has_params(t)) return t;
  // Unions are joined anew because replaced members may coincide: with T bound to int, both
  // members of int | T become int.
  if (t.is_union()) {
    std::vector<Type> members;
    for (const TypeParam& p : *t.fields()) members.push_back(substitute(p.type, bindings));
    return Type::union_of(members);
  }
  std::vector<TypeParam> params;
  params.reserve(t.fields()->size());
  for (const TypeParam& p : *t.fields()) params.emplace_back(p.label, substitute(p.type, bindings));
  return Type::make(t.name(), std::move(params));
}

Type known_columns(const Type& t) {
  // A table holding nothing but the marker comes out with an empty parameter list.
  if (!t.is_table() || t.fields()->empty()) return t;
  std::vector<TypeParam> params;
  for (const TypeParam& p : *t.fields())
    if (!(p.label && *p.label == Type::kOpenSchemaLabel)) params.push_back(p);
  return Type::make(std::string(Type::kTable), std::move(params));
}

}  // namespace zelk::eval
