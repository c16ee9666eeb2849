// Resolution of written type annotations against the function table.
#include "engine/generics/annotations.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"

namespace zelk::eval {

using values::ExpressionError;
using values::Type;
using values::TypeParam;

namespace {

// Turns a written type into the one the checker uses, or throws with the caller's role and
// position. resolve_annotation builds a Resolver, whose resolve first normalises capitalised
// built-in names through builtin_spellings, then tries unions, function types, tables,
// collections, plain built-ins and finally names declared in the function table. Element, member
// and signature types go back through resolve, so one bad name at depth fails the whole
// annotation. That order decides clashes: a plain lower-case built-in name is accepted before the
// table is asked.
constexpr std::array<std::string_view, 21> kBuiltinTypeNames = {
    "int",      "decimal",  "boolean", "text",    "char",     "date",      "time",
    "datetime", "duration", "currency", "tonnage", "percent", "complex",   "fraction",
    "bitstring", "blob",    "color",   "container", "type",   "blank",     "error",
};

bool is_builtin_type_name(std::string_view name) {
  return std::find(kBuiltinTypeNames.begin(), kBuiltinTypeNames.end(), name) != kBuiltinTypeNames.end();
}

bool has_params(const Type& t) { return t.fields() && !t.fields()->empty(); }

// Looks up the exact spelling and counts only shapes that declare a type, so an ordinary function
// of the same name does not stop a built-in spelling from being read.
bool declares_type(const FunctionTable& functions, const std::string& name) {
  const FunctionSpec* entry = functions.find(name);
  if (!entry || !entry->shape) return false;
  const TypeShape& shape = *entry->shape;
  return shape.get<TypeShape::Struct>() || shape.get<TypeShape::Enum>() || shape.get<TypeShape::TypeAlias>() ||
         shape.get<TypeShape::TypeVariable>();
}

// The built-in type name a capitalised spelling stands for, when it is one.
std::optional<std::string> builtin_name_of(const std::string& name) {
  // Only a capital first letter qualifies: DECIMAL comes out as decimal, while iNT or an already
  // lower-case int gives none and stays as written.
  if (name.empty() || name.front() < 'A' || name.front() > 'Z') return std::nullopt;
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!is_builtin_type_name(lower)) return std::nullopt;
  return lower;
}

// Borrows the role text and the table, so it must not outlive the call that made it.
struct Resolver {
  std::string_view role;
  uint64_t position;
  const FunctionTable& functions;

  [[noreturn]] void fail(std::string message) const { throw ExpressionError(std::move(message), position); }

  Type resolve(const Type& written) const {
    // Must come first: a type variable's parameters include "list" types, which the steps below
    // would not take for built-ins, so walking into them could fail.
    if (written.name() == Type::kTypeVar) return written;
    const Type w = builtin_spellings(written, functions);
    if (w.is_union()) return resolve_union(w);
    if (auto signature = w.function_signature(); signature && w.name() == Type::kFunction) {
      std::vector<Type> parameters;
      for (const Type& p : signature->first) parameters.push_back(resolve(p));
      Type result = resolve(signature->second);
      return Type::function(std::move(parameters), std::move(result));
    }
    const std::string& name = w.name();
    if (name == Type::kTable) return resolve_table(w);
    if (name == "array" || name == "column" || name == "matrix") {
      // Exactly one unlabelled parameter counts as the element type: array{int} passes, while a
      // bare array or array{a: int} is refused.
      if (w.fields() && w.fields()->size() == 1 && !w.fields()->front().label) {
        return Type::make(name, std::vector<TypeParam>{TypeParam(resolve(w.fields()->front().type))});
      }
      fail(fmt::format("Unknown or unsupported {} type {}: {} needs its element type, e.g. {}{{int}}.", role,
                       values::debug_quoted(w.to_string()), name, name));
    }
    if (!has_params(w) && is_builtin_type_name(name)) return w;
    if (auto declared = declared_type(w)) return *declared;
    // A capital or a "::" suggests a name meant to be declared, so this error explains how; other
    // names get the general message below.
    if (!name.empty() && ((name.front() >= 'A' && name.front() <= 'Z') || name.find("::") != std::string::npos)) {
      fail(fmt::format("Unknown type {} in the {} type. A type variable must be declared with 'for any {}'; a "
                       "struct, enum or alias must be declared (or imported) first.",
                       values::debug_quoted(name), role, values::message_text(name)));
    }
    fail(fmt::format("Unknown or unsupported {} type {}.", role, values::debug_quoted(w.to_string())));
  }

  Type resolve_union(const Type& w) const {
    std::vector<Type> members;
    for (const TypeParam& p : *w.fields()) members.push_back(resolve(p.type));
    // Support is judged on the resolved members, so an alias counts as the type it stands for.
    Type joined = Type::union_of(members);
    if (!joined.union_is_supported()) {
      fail(fmt::format("The {} type {} is a general union, which isn't supported yet; a union may have one ordinary "
                       "type plus blank and/or error (e.g. int?, decimal | error).",
                       role, w.to_string()));
    }
    return joined;
  }

  Type resolve_table(const Type& w) const {
    if (!has_params(w)) {
      fail(fmt::format("A bare 'table' {} type isn't allowed: write its schema, e.g. table{{customer: text, rate: "
                       "currency}}, or table{{..}} for any table.",
                       role));
    }
    std::vector<TypeParam> params;
    for (const TypeParam& p : *w.fields()) {
      // The open-schema marker is copied unresolved, because it marks the table as open and is not
      // a column.
      if (p.label && *p.label == Type::kOpenSchemaLabel)
        params.push_back(p);
      else
        params.emplace_back(p.label, resolve(p.type));
    }
    return Type::make(std::string(Type::kTable), std::move(params));
  }

  // A struct, enum, error set, alias or type variable of the table.
  std::optional<Type> declared_type(const Type& w) const {
    const FunctionSpec* entry = functions.find(w.name());
    if (!entry || !entry->shape) return std::nullopt;
    const TypeShape& shape = *entry->shape;
    // Structs are handled before the parameter test because a resolved struct carries its fields
    // as parameters. Such a type can therefore pass through again, with its fields taken afresh
    // from the table. The other shapes accept no parameters.
    if (const auto* s = shape.get<TypeShape::Struct>()) {
      std::vector<TypeParam> fields;
      for (const auto& [field, type] : s->fields) fields.emplace_back(field, type);
      return Type::make(entry->name, std::move(fields));
    }
    if (has_params(w)) return std::nullopt;
    if (const auto* e = shape.get<TypeShape::Enum>()) return enum_type(entry->name, e->error_set);
    if (const auto* alias = shape.get<TypeShape::TypeAlias>()) return alias->type;
    if (const auto* variable = shape.get<TypeShape::TypeVariable>()) return variable->type;
    return std::nullopt;
  }
};

}  // namespace

Type resolve_annotation(const Type& written, std::string_view role, uint64_t position, const FunctionTable& functions) {
  return Resolver{role, position, functions}.resolve(written);
}

Type builtin_spellings(const Type& written, const FunctionTable& functions) {
  // A resolved type variable carries its requirements as parameters, which
  // are resolved already.
  if (written.name() == Type::kTypeVar) return written;
  std::optional<std::string> renamed = builtin_name_of(written.name());
  if (renamed && declares_type(functions, written.name())) renamed.reset();
  std::optional<std::vector<TypeParam>> params;
  if (const auto& fields = written.fields()) {
    for (size_t i = 0; i < fields->size(); ++i) {
      Type spelled = builtin_spellings((*fields)[i].type, functions);
      // The parameter list is copied only at the first part that changed. In table{a: text, b:
      // Int}, a comes back as the same node and is skipped, then b triggers the copy and becomes
      // int.
      if (spelled.same_node((*fields)[i].type)) continue;
      if (!params) params = *fields;
      (*params)[i].type = std::move(spelled);
    }
  }
  if (!renamed && !params) return written;
  // Without new parameters, the return above leaves only the case where renamed is set, so reading
  // it here is valid.
  if (!params && !written.fields() && !written.error_set()) return Type::flat(*renamed);
  return Type::make(renamed ? std::move(*renamed) : written.name(), params ? std::move(params) : written.fields(),
                    written.error_set());
}

}  // namespace zelk::eval
