// Checker rules for calls, method calls and struct literals. A call is typed
// by finding what its name stands for (a registry entry, or a variable that
// holds a function), checking its arguments, and asking the entry for its
// result type.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"
#include "engine/evaluator/cast_syntax.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/error_sets.h"
#include "engine/functions/registry/shapes.h"
#include "engine/evaluator/table_verb_checks.h"
#include "engine/evaluator/type_tests.h"
#include "engine/functions/aggregates/aggregate.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::TypeParam;

namespace {

// The type a call's name has as a variable, or in the row scope as written.
const Type* binding_type(const std::string& name, const CheckScope& scope) {
  if (auto it = scope.variables.find(name); it != scope.variables.end()) return &it->second;
  if (scope.row_scope) {
    if (auto it = scope.row_scope->find(name); it != scope.row_scope->end()) return &it->second;
  }
  return nullptr;
}

void check_arity(const FunctionSpec& entry, size_t count, uint64_t position) {
  if (count < entry.min_args || (entry.max_args && count > *entry.max_args))
    throw ExpressionError(fmt::format("{}() requires {}.", entry.name, arity_text(entry)), position);
}

void run_precheck(const Call& call, const FunctionSpec& entry, const FunctionTable& functions) {
  std::vector<std::optional<Value>> constants;
  for (const auto& arg : call.args) constants.push_back(constant_value(*arg, functions));
  try {
    (*entry.precheck)(constants);
  } catch (ExpressionError& e) {
    e.position = call.position;
    throw;
  }
}

// The argument types, each row or element expression checked in the scope
// its built-in gives it instead of the caller's.
std::vector<Type> argument_types(const Call& call, const FunctionSpec& entry, const CheckScope& scope) {
  std::vector<Type> types;
  if (!entry.row_argument) {
    for (const auto& arg : call.args) types.push_back(check_types(*arg, scope));
    return types;
  }
  const size_t k = *entry.row_argument;
  const bool count = call.name == "count";
  const bool plain = count && !(call.args.size() == 2 && reads_element(*call.args[1]));
  for (size_t i = 0; i < call.args.size(); ++i) {
    const bool sort_column = call.name == "sort" && i > k && !types.empty() && types.front().is_table();
    // A row expression needs the first argument's type; at index 0 it has
    // none and is checked in the caller's scope.
    if (plain || (!sort_column && i != k) || types.empty()) {
      types.push_back(check_types(*call.args[i], scope));
      continue;
    }
    Type base = types.front();
    if (count) {
      base = without_optional_elements(base).value_or(base);
      // count's predicate reads only arrays and columns; anything else is
      // refused by count's own result rule, which says so, before the
      // predicate is typed in a scope it cannot have.
      if (base.name() != "array" && base.name() != "column") break;
    }
    // A module member's row expression reads a table's rows only; with no
    // table first, its own result rule refuses the call in its own words.
    if (!entry.is_builtin() && !base.is_table()) break;
    std::optional<Type> accumulator;
    if (k >= 2) accumulator = types[1];
    const RowScope row = row_scope_types(base, entry.name, accumulator, call.position);
    types.push_back(check_types(*call.args[i], CheckScope{scope.variables, scope.functions, &row}));
  }
  return types;
}

bool is_aggregate(const FunctionSpec& entry) {
  return entry.is_builtin() &&
         (entry.name == "sum" || entry.name == "avg" || entry.name == "min" || entry.name == "max");
}

Type check_entry_call(const Call& call, const FunctionSpec& entry, const CheckScope& scope);
Type check_call_to(const Call& call, const CheckScope& scope, bool to_entry);

// A call of a name that no registry entry answers, or that a variable
// holding a function takes over from a built-in.
Type check_binding_call(const Call& call, const CheckScope& scope) {
  if (call.name.find("::") != std::string::npos)
    throw unknown_namespaced_function(call.name, scope.functions, call.position);
  if (const Type* binding = binding_type(call.name, scope)) {
    if (auto target = binding->function_ref_name()) {
      // A call of the referenced function, which goes to its entry and
      // never back to the variable (a variable may hold a reference to the
      // built-in it is named after).
      return check_call_to(Call{*target, call.args, call.position}, scope, true);
    }
    if (auto signature = binding->function_signature(); signature && binding->name() == Type::kFunction) {
      const std::vector<Type>& parameters = signature->first;
      const size_t n = parameters.size();
      // A function value given where a row expression goes has no name the
      // script wrote; it is called on each element.
      const bool per_element = call.name == kRowFunction;
      if (call.args.size() != n) {
        throw ExpressionError(
            per_element ? fmt::format("The function called on each element must take {} argument{}, not {}.",
                                      call.args.size(), call.args.size() == 1 ? "" : "s", n)
                        : fmt::format("{}() requires exactly {} argument{}.", call.shown_name(), n, n == 1 ? "" : "s"),
            call.position);
      }
      for (size_t i = 0; i < n; ++i) {
        const Type argument = check_types(*call.args[i], scope);
        if (!parameters[i].accepts(argument)) {
          throw ExpressionError(
              per_element ? fmt::format("The function called on each element takes {} as argument {}, not {}.",
                                        parameters[i].to_string(), i + 1, argument.to_string())
                          : fmt::format("{}() argument {} must be {}, got {}.", call.shown_name(), i + 1,
                                        parameters[i].to_string(), argument.to_string()),
              call.args[i]->position());
        }
      }
      return signature->second;
    }
  }
  throw ExpressionError::with_category(fmt::format("Unknown function: {}().", values::message_text(call.shown_name())),
                                       ErrorCategory::Name, call.position);
}

Type check_entry_call(const Call& call, const FunctionSpec& entry, const CheckScope& scope) {
  if (call.name == "extend" && entry.is_builtin() && !call.args.empty()) {
    const Type table = check_types(*call.args.front(), scope);
    if (table.is_table()) {
      // A function named in the row position is called per row when the
      // call runs; it is checked as that call too.
      if (resolve_function_row_scope_arg(call, entry.row_argument, scope.variables, scope.functions))
        refuse_function_over_rows(call, entry.row_argument, table);
      return check_extend(call, table, scope);
    }
  }
  // summarize() without arguments is left to the arity check below.
  if (call.name == "summarize" && entry.is_builtin() && !call.args.empty()) return check_summarize(call, scope);
  std::optional<Call> fresh;
  if (const Call* rewritten = rewrite_checked_call(call, entry, scope, fresh)) return check_call(*rewritten, scope);

  // A name that is no function says so whatever it is given; its counts (no
  // arguments) would only say how many it takes.
  if (entry.shape) return entry.result_for({}, call);
  check_arity(entry, call.args.size(), call.position);
  if (entry.precheck) run_precheck(call, entry, scope.functions);
  std::vector<Type> types = argument_types(call, entry, scope);
  if (is_aggregate(entry) && types.size() == 1) types.front() = without_optional_elements(types.front()).value_or(types.front());
  types = concretize_function_refs(entry, std::move(types), scope.functions);
  return entry.result_for(types, call);
}

}  // namespace

bool holds_function(const Type& t) {
  if (t.name() == Type::kFunction) return t.fields().has_value();
  return t.name() == Type::kFunctionRef && t.fields() && !t.fields()->empty();
}

RowScope row_scope_types(const Type& base, std::string_view function, const std::optional<Type>& accumulator,
                         uint64_t position) {
  RowScope scope;
  if (base.is_table()) {
    // Keyed like the row maps the table's rows become, by lower-cased
    // column name, so [Price] and [price] find the column at check time as
    // at run time.
    for (auto& [label, type] : table_fields(base)) scope.insert_or_assign(row_key(label), type);
    return scope;
  }
  static constexpr std::string_view kElementWise[] = {"map", "any", "all", "scan", "sort", "count", "filter", "reduce"};
  const bool element_wise = std::find(std::begin(kElementWise), std::end(kElementWise), function) != std::end(kElementWise);
  const std::string& kind = base.name();
  if (element_wise && (kind == "lazy" || kind == "array" || kind == "column") && base.fields() &&
      !base.fields()->empty()) {
    scope.insert_or_assign("_", base.fields()->front().type);
    if (accumulator) scope.insert_or_assign("acc", *accumulator);
    return scope;
  }
  throw ExpressionError(fmt::format("{}()'s first argument must be a table.", function), position);
}

Type check_call(const Call& call, const CheckScope& scope) { return check_call_to(call, scope, false); }

namespace {

// A parameter or variable holding a function, called by a name that a
// user or module function has too: the function is called, which the
// writer of the call may not have meant.
void warn_if_passed_over(const std::string& name, const FunctionSpec& entry, const Type* variable) {
  if (entry.is_builtin() || entry.shape || !variable || !holds_function(*variable)) return;
  values::warn(fmt::format("{0}() calls the function {0}, not the variable {0} of the same name; rename one of them.",
                           name));
}

void warn_if_variable_passed_over(const std::string& name, const FunctionSpec& entry, const CheckScope& scope) {
  const auto variable = scope.variables.find(name);
  warn_if_passed_over(name, entry, variable == scope.variables.end() ? nullptr : &variable->second);
}

// `to_entry`: the call names a registry entry through a reference, so no
// variable takes it over.
Type check_call_to(const Call& call, const CheckScope& scope, bool to_entry) {
  if (auto value = module_introspection(call, scope.functions)) return values::type_of(*value);
  if (auto narrowed = check_narrowing_if(call, scope)) return *narrowed;
  if (call.name == "cast" && !scope.functions.contains("cast")) return check_cast_call(call, scope);

  const Type* binding = binding_type(call.name, scope);
  const FunctionSpec* entry = scope.functions.find(call.name);
  // A variable holding a function shadows a built-in of its name, but never
  // a user or module function; a variable holding anything else shadows
  // nothing.
  if (entry && (to_entry || !(binding && holds_function(*binding) && entry->is_builtin()))) {
    if (!to_entry) warn_if_variable_passed_over(call.name, *entry, scope);
    return check_entry_call(call, *entry, scope);
  }
  // A row closure's parameter called by the row name it stands for: a
  // function of the name the script wrote takes the call as it would from
  // the parameter itself.
  if (!entry && !call.written_name.empty()) {
    const FunctionSpec* named = scope.functions.find(call.written_name);
    if (named && !(binding && holds_function(*binding) && named->is_builtin())) {
      warn_if_passed_over(call.written_name, *named, binding);
      return check_entry_call(Call{call.written_name, call.args, call.position}, *named, scope);
    }
  }
  return check_binding_call(call, scope);
}

}  // namespace

Type check_method_call(const Node::MethodCall& method, const CheckScope& scope) {
  if (auto call = namespaced_call(method, scope.functions)) return check_call(*call, scope);
  const Type target = check_types(*method.target, scope);
  const std::string key = fmt::format("{}::{}", target.name(), method.name);
  const FunctionSpec* entry = scope.functions.find(key);
  if (!entry) {
    throw ExpressionError(
        fmt::format("{} has no method {}.", values::label(target.to_string()), debug_quoted(method.name)),
        method.position);
  }
  std::vector<Type> types{target};
  for (const auto& arg : method.args) types.push_back(check_types(*arg, scope));
  check_arity(*entry, types.size(), method.position);
  return entry->result_for(types, Call{key, {}, method.position});
}

Type check_struct_literal(const Node::StructLiteral& literal, const CheckScope& scope) {
  const std::string& name = literal.type_name;
  const FunctionSpec* entry = scope.functions.find(name);
  if (!entry) {
    throw ExpressionError(fmt::format("Unknown struct type {}. Declare it first with 'struct {} {{ field: type, ... "
                                      "}}'.",
                                      debug_quoted(name), values::message_text(name)),
                          literal.position);
  }
  const auto* shape = entry->shape ? entry->shape->get<TypeShape::Struct>() : nullptr;
  if (!shape) throw ExpressionError(fmt::format("{} is not a struct type.", debug_quoted(name)), literal.position);

  std::map<std::string, Type, std::less<>> given;
  for (const auto& written : literal.fields) {
    const std::string& field = written.first;
    const bool declared = std::any_of(shape->fields.begin(), shape->fields.end(),
                                      [&](const auto& f) { return f.first == field; });
    if (!declared) {
      throw ExpressionError(fmt::format("{} has no field {}.", debug_quoted(name), debug_quoted(field)),
                            literal.position);
    }
    given.insert_or_assign(field, check_types(*written.second, scope));
  }
  std::vector<TypeParam> fields;
  for (const auto& declared : shape->fields) {
    const std::string& field = declared.first;
    const Type& type = declared.second;
    auto it = given.find(field);
    if (it == given.end()) {
      const bool has_default = std::any_of(entry->field_defaults.begin(), entry->field_defaults.end(),
                                           [&](const auto& d) { return d.first == field; });
      if (!has_default) {
        throw ExpressionError(fmt::format("{}{{...}} is missing field {}.", name, debug_quoted(field)),
                              literal.position);
      }
    } else if (!type.accepts(it->second)) {
      throw ExpressionError(fmt::format("{}'s {} field must be {}, got {}.", name, debug_quoted(field),
                                        type.to_string(), it->second.to_string()),
                            literal.position);
    }
    fields.emplace_back(field, type);
  }
  return Type::make(entry->name, std::move(fields));
}

}  // namespace zelk::eval
