// Error-set types, the per-thread frames of propagated error types, the
// function-as-value rule, function references as arguments, and the wording
// of argument counts.
#include "engine/evaluator/error_sets.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/check.h"
#include "engine/generics/generics.h"

namespace zelk::eval {

namespace {

thread_local std::vector<std::vector<Type>> t_error_frames;

Type with_error_set(const Type& t, const FunctionTable& functions) {
  if (!t.is_flat()) return t;
  const FunctionSpec* entry = functions.find(t.name());
  if (!entry || !entry->shape) return t;
  const auto* e = entry->shape->get<TypeShape::Enum>();
  if (!e || !e->error_set) return t;
  return Type::error_set_named(t.name());
}

bool is_function_ref(const Type& t) { return t.name() == Type::kFunctionRef && t.fields() && !t.fields()->empty(); }

// Whether the function `name`, called with arguments of the parameter types
// `expected` asks for, checks and gives a result that type accepts. The
// script's variables are not visible: the arguments are synthetic names.
bool reference_fits(const std::string& name, const Type& expected, const FunctionTable& functions) {
  auto signature = expected.function_signature();
  if (!signature) return false;
  VariableTypes arguments;
  std::vector<syntax::NodePtr> nodes;
  for (size_t i = 0; i < signature->first.size(); ++i) {
    std::string argument = fmt::format("__argument_{}", i);
    arguments.insert_or_assign(argument, signature->first[i]);
    nodes.push_back(syntax::make_node(Node::Name{std::move(argument), 0}));
  }
  const syntax::Call call{name, std::move(nodes), 0};
  try {
    return signature->second.accepts(check_types(syntax::Node(call), arguments, functions, nullptr));
  } catch (const ExpressionError&) {
    return false;
  }
}

}  // namespace

Type with_error_sets(const Type& type, const FunctionTable& functions) {
  if (!type.is_union()) return with_error_set(type, functions);
  std::vector<Type> members;
  for (const Type& m : type.members()) members.push_back(with_error_set(m, functions));
  return Type::union_of(members);
}

void record_propagated_errors(const Type& errors) {
  if (t_error_frames.empty()) return;
  for (Type& m : errors.members()) t_error_frames.back().push_back(std::move(m));
}

std::vector<Type> concretize_function_refs(const FunctionSpec& callee, std::vector<Type> arguments,
                                           const FunctionTable& functions) {
  if (std::none_of(arguments.begin(), arguments.end(), is_function_ref)) return arguments;
  const std::optional<Type>& callee_type = callee.signature ? callee.signature : callee.generic_signature;
  if (!callee_type) return arguments;
  auto signature = callee_type->function_signature();
  if (!signature) return arguments;
  const std::vector<Type>& parameters = signature->first;
  const size_t n = std::min(arguments.size(), parameters.size());
  // The other arguments bind the callee's type variables first, so a
  // parameter such as (T) -> T becomes concrete; misfits are left to the
  // callee's own check.
  TypeBindings bindings;
  for (size_t i = 0; i < n; ++i)
    if (!is_function_ref(arguments[i])) (void)unify(parameters[i], arguments[i], bindings);
  for (size_t i = 0; i < n; ++i) {
    if (!is_function_ref(arguments[i])) continue;
    // substitute() shows an unbound variable by its plain name: such a
    // parameter stays generic and the reference is left alone.
    std::vector<Type> variables;
    type_vars_in(parameters[i], variables);
    const bool unbound = std::any_of(variables.begin(), variables.end(),
                                     [&](const Type& v) { return !bindings.contains(display(v)); });
    const Type expected = substitute(parameters[i], bindings);
    if (unbound || !expected.function_signature()) continue;
    if (reference_fits(*arguments[i].function_ref_name(), expected, functions)) arguments[i] = expected;
  }
  return arguments;
}

std::string arity_text(const FunctionSpec& entry) {
  const size_t n = entry.min_args;
  if (!entry.max_args) return fmt::format("at least {} argument{}", n, n == 1 ? "" : "s");
  if (*entry.max_args == n) return fmt::format("exactly {} argument{}", n, n == 1 ? "" : "s");
  return fmt::format("between {} and {} arguments", n, *entry.max_args);
}

std::optional<Type> without_optional_elements(const Type& type) {
  if ((type.name() != "column" && type.name() != "array") || !type.fields() || type.fields()->size() != 1)
    return std::nullopt;
  const values::TypeParam& element = type.fields()->front();
  const Type& e = element.type;
  if (!e.is_union() || e.fields()->size() != 2 || !(*e.fields())[1].type.is_flat_blank()) return std::nullopt;
  return Type::make(type.name(), std::vector<values::TypeParam>{values::TypeParam(element.label, (*e.fields())[0].type)});
}

namespace detail {
void push_error_frame() { t_error_frames.emplace_back(); }
std::vector<Type> pop_error_frame() {
  if (t_error_frames.empty()) return {};
  std::vector<Type> top = std::move(t_error_frames.back());
  t_error_frames.pop_back();
  return top;
}
}  // namespace detail

void function_value_allowed(const FunctionSpec& entry, uint64_t position) {
  if (entry.implementation.is_eager() && !entry.row_argument) return;
  throw values::ExpressionError::with_category(
      fmt::format("{}() can't be used as a value, since it controls how its arguments are evaluated; call it "
                  "directly, or wrap the call in a closure.",
                  entry.name),
      values::ErrorCategory::Type, position);
}

}  // namespace zelk::eval
