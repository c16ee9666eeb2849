// Registration of structs, enums, error sets and impl blocks.
#include "engine/namespaces/type_declarations.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/run_budget.h"
#include "engine/functions/registry/shapes.h"
#include "engine/generics/annotations.h"
#include "engine/user_functions/constant_expression.h"
#include "engine/user_functions/user_function.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ExpressionError;
using values::TypeParam;

namespace {

// A type name is free in neither the table nor the variables.
void require_free_name(const std::string& name, uint64_t position, const FunctionTable& functions,
                       const VariableTypes& variables) {
  // Both lookups run before the caller inserts anything, so a refused name leaves the function
  // table as it was.
  if (functions.contains(name)) throw ExpressionError(fmt::format("{} already exists.", debug_quoted(name)), position);
  if (variables.contains(name)) {
    throw ExpressionError(
        fmt::format("{} is already a variable name; it can't also be declared here.", debug_quoted(name)), position);
  }
}

// A field default: a constant of the field's type, evaluated once; none
// when a check left it to the run.
std::optional<Value> field_default(const std::string& struct_name, const syntax::StructField& field,
                                   const Type& declared, const FunctionTable& functions,
                                   const PassFunctions* pass_functions) {
  const syntax::Node& expr = *field.default_value;
  const std::string context = fmt::format("The default for {}'s field {}", struct_name, debug_quoted(field.name));
  // The three steps depend on their order: the expression must first count as a constant, then
  // have a type the field accepts, and only then is it evaluated. Both the type check and the
  // evaluation get an empty variable set, so a default cannot read a variable.
  check_constant_expression(expr, context, functions, pass_functions);
  const Type found = check_types(expr, VariableTypes{}, functions, nullptr);
  // The test is acceptance, not equality, so the found type may differ from the declared one. The
  // value is kept as it was evaluated; nothing here converts it.
  if (!declared.accepts(found)) {
    throw ExpressionError(fmt::format("{} must be {}, got {}.", context, declared.to_string(), found.to_string()),
                          expr.position());
  }
  // Declared outside the try block on purpose: a local inside it would be destroyed before the
  // handler runs, and the handler has to ask it whether the evaluation was left to the run.
  WorkedAhead ahead;
  try {
    return evaluate_node_inner(expr, Environment{Variables{}, functions}, nullptr);
  } catch (ExpressionError& e) {
    if (ahead.left_to_run()) return std::nullopt;
    e.at_if_unset(expr.position());
    throw;
  }
}

// Same name, same error flag, and the same fields (labels and types).
bool same_self(const Type& a, const Type& b) {
  if (a.name() != b.name() || a.error_set() != b.error_set()) return false;
  // Types without fields match only each other. This line also guarantees that both field lists
  // exist before the next one dereferences them.
  if (!a.fields() || !b.fields()) return !a.fields() && !b.fields();
  return *a.fields() == *b.fields();
}

}  // namespace

// Everything that can be refused is worked out before the insert near the end, so a bad annotation
// or default in the last field leaves no half-built struct in the table.
FunctionSpecRef register_struct(const syntax::Statement::Struct& declaration, const std::string& marker_name,
                                FunctionTable& functions, const VariableTypes& variables,
                                const PassFunctions* pass_functions) {
  require_free_name(declaration.name, declaration.position, functions, variables);
  std::vector<std::pair<std::string, Type>> fields;
  std::vector<std::pair<std::string, Value>> defaults;
  std::vector<std::string> left_to_run;
  for (const syntax::StructField& field : declaration.fields) {
    // The table does not hold this struct yet while its own field types and defaults are worked
    // out; it holds what was registered earlier.
    Type type = resolve_annotation(field.type, fmt::format("field {}", debug_quoted(field.name)), declaration.position,
                                   functions);
    if (field.default_value) {
      std::optional<Value> value = field_default(declaration.name, field, type, functions, pass_functions);
      if (!value) left_to_run.push_back(field.name);
      // A default left to the run still gets an entry, with blank as its placeholder. The name in
      // left_to_run is what tells that placeholder from a default whose value really is blank.
      defaults.emplace_back(field.name, value ? std::move(*value) : Value::blank());
    }
    // The type is moved away here, so this must stay after field_default, which checks the default
    // against it.
    fields.emplace_back(field.name, std::move(type));
  }
  // The spec carries marker_name while the table key is the declared name. The two may differ, and
  // register_impl builds its method keys from the spec's name.
  FunctionSpec marker = FunctionSpec::new_struct(marker_name, std::move(fields));
  marker.field_defaults = std::move(defaults);
  marker.field_defaults_left_to_run = std::move(left_to_run);
  FunctionSpecRef shared = share(std::move(marker));
  functions.insert(declaration.name, shared);
  return shared;
}

// Serves enums and error sets alike; the declaration's error_set flag is passed on and is the one
// thing that separates them here.
FunctionSpecRef register_enum(const syntax::Statement::Enum& declaration, const std::string& marker_name,
                              FunctionTable& functions, const VariableTypes& variables) {
  require_free_name(declaration.name, declaration.position, functions, variables);
  FunctionSpecRef shared = share(FunctionSpec::new_enum(marker_name, declaration.variants, declaration.error_set));
  functions.insert(declaration.name, shared);
  return shared;
}

// Works by recursion. A type without fields is replaced if its name is the lower-case "self" and
// returned unchanged otherwise; a type with fields is rebuilt under its own name and labels with
// each field type substituted. A type with one field x of type self thus comes back with x holding
// the struct's type.
Type substitute_self(const Type& type, const Type& self) {
  if (!type.fields()) return type.name() == "self" ? self : type;
  std::vector<TypeParam> params;
  params.reserve(type.fields()->size());
  for (const TypeParam& p : *type.fields()) params.emplace_back(p.label, substitute_self(p.type, self));
  return Type::make(type.name(), std::move(params));
}

StringMap<FunctionSpecRef> register_impl(const syntax::ImplBlock& block, FunctionTable& functions,
                                         const VariableTypes& variables) {
  const std::string& name = block.type_name;
  const FunctionSpec* entry = functions.find(name);
  if (!entry) {
    throw ExpressionError(fmt::format("Unknown struct {}. Declare it with 'struct {} {{ ... }}' before its impl block.",
                                      debug_quoted(name), values::message_text(name)),
                          block.position);
  }
  // An entry may have no shape at all, so that is tested before asking for the struct shape. Both
  // cases end in the same error.
  const auto* shape = entry->shape ? entry->shape->get<TypeShape::Struct>() : nullptr;
  if (!shape) {
    throw ExpressionError(fmt::format("{} is {}, not a struct \u2014 only a struct can have an impl block.",
                                      debug_quoted(name), kind_word(*entry)),
                          block.position);
  }
  // The name and the field types are copied out of the entry here, so the loop below can insert
  // into the same table without using the entry or shape pointers again.
  const std::string marker_name = entry->name;
  std::vector<TypeParam> self_fields;
  for (const auto& [field, type] : shape->fields) self_fields.emplace_back(field, type);
  const Type self = Type::make(marker_name, std::move(self_fields));

  StringMap<FunctionSpecRef> methods;
  for (const syntax::FnDef& method : block.methods) {
    // This test must come first, because front() on an empty parameter list is undefined.
    if (method.params.empty()) {
      throw ExpressionError(
          fmt::format("{}() needs a 'self: Self' parameter to be a method of {}.", method.name, name), method.position);
    }
    const syntax::FnParameter& first = method.params.front();
    if (first.name != "self") {
      throw ExpressionError(
          fmt::format("A method's first parameter must be named 'self', not {}.", debug_quoted(first.name)),
          first.position);
    }
    // The parsed block is const, so renaming and substitution work on a copy. Messages keep using
    // the original method name and position, which are what the user wrote.
    syntax::FnDef copy = method;
    copy.name = fmt::format("{}::{}", marker_name, method.name);
    for (syntax::FnParameter& p : copy.params) p.type = substitute_self(p.type, self);
    copy.return_type = substitute_self(copy.return_type, self);
    // Compared after substitution, so a parameter typed Self passes, and so does any spelled-out
    // type with the same name, error flag and fields.
    if (!same_self(copy.params.front().type, self)) {
      throw ExpressionError(fmt::format("{}()'s 'self' must be typed 'Self' (i.e. {}), got {}.", method.name, name,
                                        copy.params.front().type.to_string()),
                            first.position);
    }
    // Built before it is inserted, so while a method is being built the table holds the block's
    // earlier methods but was not yet given this one or the later ones.
    FunctionSpecRef spec =
        share(build_function_spec_with(copy, functions, variables, ForwardMode{ForwardMode::Standalone{}}));
    functions.insert(copy.name, spec);
    // The spec is moved here, so the table insert has to come first. If a block repeats a method
    // name, the returned map keeps the last one.
    methods.insert_or_assign(copy.name, std::move(spec));
  }
  return methods;
}

}  // namespace zelk::eval
