// Building a user function's entry from its declaration: every
// declaration-time check in order, then the stub or the complete FunctionSpec.
#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/run_budget.h"
#include "engine/functions/registry/redeclaration.h"
#include "engine/functions/registry/shapes.h"
#include "engine/generics/annotations.h"
#include "engine/generics/generics.h"
#include "engine/user_functions/constant_expression.h"
#include "engine/parser/tree_walks.h"
#include "engine/user_functions/calls.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::ExpressionError;

namespace {

// What the result-type function of one declaration reads.
struct Signature {
  std::string name;
  std::vector<Param> params;
  Type result;
  std::vector<Type> type_vars;  // declaration order
  // Counts the parameters that aren't variadic, and so is also the index at which a variadic one
  // is looked up; this relies on the variadic parameter coming last.
  size_t fixed = 0;
  // Set when the declaration has type variables: arguments are then unified with the parameter
  // types instead of being tested with accepts.
  bool generic = false;
};

// Gives an empty string when the argument fits, otherwise the words that follow "argument N
// (name)" in the caller's message. For a generic function the bindings are shared by all arguments
// of one call, so what an earlier argument bound is in force when a later one is unified. A
// failure that already starts with "must" reads on its own; any other gets "doesn't fit: " in
// front.
std::string argument_detail(const Signature& s, const Param& p, const Type& argument, TypeBindings& bindings) {
  if (s.generic) {
    auto failure = unify(p.type, argument, bindings);
    if (!failure) return {};
    return failure->starts_with("must") ? *failure : "doesn't fit: " + *failure;
  }
  if (p.type.accepts(argument)) return {};
  return fmt::format("must be {}, got {}", p.type.to_string(), argument.to_string());
}

// The bindings as one type, kept on the call for the run: its parameters
// are the bound types labelled with their variables' names, in declaration
// order.
Type bindings_type(const Signature& s, const TypeBindings& bindings) {
  std::vector<values::TypeParam> bound;
  for (const Type& variable : s.type_vars) {
    std::string name = display(variable);
    // A variable that no argument bound is left out, so the result can have fewer parameters than
    // the function has type variables.
    if (auto it = bindings.find(name); it != bindings.end()) bound.emplace_back(std::move(name), it->second);
  }
  return Type::make("bindings", std::move(bound));
}

// Checks the arguments from left to right, then the type variables, and gives the call's result
// type. The first argument that doesn't fit ends the check with an error at the call's position.
Type result_type_of(const Signature& s, const std::vector<Type>& args, const syntax::Call& call) {
  TypeBindings bindings;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments past the fixed ones all go to the variadic parameter: with fixed = 2 and a
    // variadic third, arguments 0, 1, 2, 3 use parameters 0, 1, 2, 2. Without a variadic
    // parameter, argument 2 would give index 2 with only two parameters, which the arity check
    // must have ruled out before.
    const size_t index = std::min(i, s.fixed);
    if (index >= s.params.size()) throw std::logic_error("arity was checked before result_type");
    const Param& p = s.params[index];
    std::string detail = argument_detail(s, p, args[i], bindings);
    if (!detail.empty())
      throw ExpressionError(fmt::format("{}() argument {} ({}) {}.", s.name, i + 1, p.name, detail), call.position);
  }
  if (!s.generic) return s.result;
  // Constraints are tested only after every argument has been unified, so they see the final
  // bindings. A variable can stay unbound, for instance when it appears only in a variadic
  // parameter that got no arguments; that is an error only if the result type needs it.
  for (const Type& variable : s.type_vars) {
    const std::string name = display(variable);
    if (auto bound = bindings.find(name); bound != bindings.end()) {
      if (auto refusal = satisfies(variable, bound->second))
        throw ExpressionError(fmt::format("{}(): {}.", s.name, *refusal), call.position);
    } else if (mentions(s.result, variable)) {
      throw ExpressionError(fmt::format("{}(): can't infer {} from these arguments.", s.name, name), call.position);
    }
  }
  keep_proved_type(call.bindings, bindings_type(s, bindings));
  return substitute(s.result, bindings);
}

// "struct type" for "a struct type": the kind of an entry after "an existing".
std::string_view without_article(std::string_view kind) {
  if (kind.starts_with("an ")) return kind.substr(3);
  if (kind.starts_with("a ")) return kind.substr(2);
  return kind;
}

// A default's value, checked as a constant of the parameter's type; none
// when a check left it to the run.
std::optional<Value> default_value(const syntax::FnParameter& p, const Type& type, const FunctionTable& functions,
                                   const PassFunctions* pass_functions) {
  // A type variable stands for a concrete type only within a call, so at the declaration there
  // would be nothing to check the default against.
  if (mentions_type_var(type)) {
    throw ExpressionError(
        fmt::format("Parameter {} has a generic type, so it can't have a default.", debug_quoted(p.name)),
        p.position);
  }
  const syntax::Node& expr = *p.default_value;
  check_constant_expression(expr, fmt::format("The default for parameter {}", debug_quoted(p.name)), functions,
                            pass_functions);
  // No variables are given to the check, nor to the evaluation below: a default can't read other
  // parameters.
  const Type found = check_types(expr, VariableTypes{}, functions, nullptr);
  if (!type.accepts(found)) {
    throw ExpressionError(fmt::format("The default for parameter {} must be {}, got {}.", debug_quoted(p.name),
                                      type.to_string(), found.to_string()),
                          p.position);
  }
  // Must be alive before the evaluation starts, because the handler asks it whether the error only
  // means that the work was left to the run. In that case the error is dropped and the caller gets
  // no value; any other error is passed on, with the default's position if it had none.
  WorkedAhead ahead;
  try {
    return evaluate_node_inner(expr, Environment{Variables{}, functions}, nullptr);
  } catch (ExpressionError& e) {
    if (ahead.left_to_run()) return std::nullopt;
    e.at_if_unset(expr.position());
    throw;
  }
}

// The names of `read` that are neither parameters nor entries of the scope,
// joined with ", " (byte order, as variables_in gives them).
std::string outside_names(const std::vector<std::string>& read, const std::vector<Param>& params,
                          const FunctionTable& scope) {
  std::string out;
  for (const std::string& name : read) {
    const bool parameter = std::any_of(params.begin(), params.end(), [&](const Param& p) { return p.name == name; });
    // The scope also holds the declaration's own type variables, entered as markers, so their
    // names don't count as outside.
    if (parameter || scope.contains(name)) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The names written as the first argument of an expect_error call: they
// say what the call expects (CastError, an error set), and are no
// variables the body reads.
std::vector<std::string> expectation_names(const syntax::Node& body, const FunctionTable& scope) {
  // Walks the body with its own stack rather than by recursion. The names come out in no
  // particular order and may repeat, which is enough for a caller that only asks whether a name is
  // among them.
  std::vector<std::string> names;
  std::vector<const syntax::Node*> pending{&body};
  while (!pending.empty()) {
    const syntax::Node& n = *pending.back();
    pending.pop_back();
    // A module member is called as a method of the module's name.
    std::string key;
    const std::vector<syntax::NodePtr>* args = nullptr;
    if (const auto* call = n.get<syntax::Call>()) {
      key = call->name;
      args = &call->args;
    } else if (const auto* method = n.get<syntax::Node::MethodCall>()) {
      if (const auto* target = method->target->get<syntax::Node::Name>()) {
        key = fmt::format("{}::{}", target->name, method->name);
        args = &method->args;
      }
    }
    if (args && !args->empty()) {
      const FunctionSpec* entry = scope.find(key);
      const auto* name = args->front()->get<syntax::Node::Name>();
      // Compares the name in the entry itself, not the key it was found under, so a qualified key
      // can match too. The lazy test keeps out a user function called expect_error, since those
      // are built eager.
      if (name && entry && entry->name == "expect_error" && entry->implementation.is_lazy())
        names.push_back(name->name);
    }
    for (const syntax::Node* child : syntax::child_nodes(n)) pending.push_back(child);
  }
  return names;
}

void check_requirements(const syntax::FnDef& def, const std::vector<Param>& params, const VariableTypes& types,
                        const FunctionTable& scope) {
  for (const syntax::Requirement& clause : def.requirements) {
    // Names are tested before types, so a clause that reads an outer variable gets this message
    // rather than whatever the type check would say about the name.
    const std::string outside = outside_names(syntax::variables_in(*clause.condition), params, scope);
    if (!outside.empty()) {
      throw ExpressionError(
          fmt::format("A requires clause may only use the parameters, constants and built-ins; found: {}.", outside),
          clause.position);
    }
    const Type type = check_types(*clause.condition, types, scope, nullptr);
    // The type must be exactly boolean: a union such as boolean and blank is refused as well.
    if (!(type == Type::flat("boolean"))) {
      throw ExpressionError(
          fmt::format("A requires clause must be a boolean condition, but this is {}.", display(type)),
          clause.position);
    }
  }
}

// Every error type `try` lets out of the body must be one the return type
// allows.
void check_try(const syntax::FnDef& def, const Type& result, const std::vector<Type>& propagated) {
  const std::vector<Type> members = result.members();
  for (const Type& e : propagated) {
    if (values::contains_type(members, e)) continue;
    // The suggested return type is built from the declared one without its errors: for a result of
    // int and a propagated CastError the message proposes "int | CastError". If nothing is left
    // without the errors, the declared type is shown whole.
    const std::string rest = display(result.without_errors().value_or(result));
    throw ExpressionError::with_category(
        fmt::format("{}() uses try on a value that may be {}, so its return type must include {} (e.g. {} | {}).",
                    def.name, e.to_string(), e.to_string(), rest, e.to_string()),
        ErrorCategory::Type, def.position);
  }
  // Covers a body that contains try although the loop above found nothing to refuse, for instance
  // when no error type was propagated: the return type must still have some error member.
  const bool has_error = std::any_of(members.begin(), members.end(), [](const Type& m) { return m.is_error(); });
  if (syntax::contains_try(*def.body) && !has_error) {
    throw ExpressionError::with_category(
        fmt::format("{}() uses try, so its return type must include error (e.g. {} | error).", def.name,
                    display(result)),
        ErrorCategory::Type, def.position);
  }
}

}  // namespace

// Resolves the signature first, in every mode. With DeclareAhead it then returns a stub and never
// looks at the body; the other modes go on to check the requires clauses and the body and return
// the complete entry. Any check that fails throws, so the caller never gets a half-built spec, and
// the function table passed in is not changed.
FunctionSpec build_function_spec_with(const syntax::FnDef& def, const FunctionTable& functions,
                                      const VariableTypes& variables, const ForwardMode& mode) {
  const auto* complete = std::get_if<ForwardMode::Complete>(&mode.data);
  const auto* declaring_ahead = std::get_if<ForwardMode::DeclareAhead>(&mode.data);
  const PassFunctions* ahead_names = declaring_ahead ? declaring_ahead->pass_functions : nullptr;
  if (const FunctionSpecRef existing = functions.get(def.name)) {
    // Compared by identity, so completing a declaration may replace only the very stub made for
    // it. A built-in of the same name doesn't stop the declaration either.
    const bool own_stub = complete && existing == complete->stub;
    if (!own_stub && !existing->is_builtin())
      throw ExpressionError(fmt::format("Function {} already exists.", debug_quoted(def.name)), def.position);
  }
  reject_declaration_name_collision(def.name, def.position, variables);

  // A copy, so that the type variables entered below are visible to this declaration only. The
  // finished function takes it over and uses it as its own scope.
  FunctionTable scope = functions;
  std::vector<Type> type_vars;
  for (const syntax::TypeVarDecl& tv : def.type_vars) {
    if (const FunctionSpec* taken = functions.find(tv.name)) {
      throw ExpressionError(fmt::format("Type variable {} has the name of an existing {}; pick another name.",
                                        debug_quoted(tv.name), without_article(kind_word(*taken))),
                            tv.position);
    }
    std::vector<Type> accepted;
    // Resolved against the outer table rather than the scope, so an accepts list can't refer to
    // this declaration's type variables.
    for (const Type& a : tv.accepts) accepted.push_back(resolve_annotation(a, "accepts", tv.position, functions));
    Type variable = type_var(tv.name, tv.supports, std::move(accepted));
    scope.insert(tv.name, share(FunctionSpec::new_marker(tv.name, TypeShape{TypeShape::TypeVariable{variable}},
                                                          "a type variable")));
    type_vars.push_back(std::move(variable));
  }

  Signature sig{def.name, {}, Type(), type_vars, 0, !type_vars.empty()};
  for (const syntax::FnParameter& p : def.params) {
    Type type = resolve_annotation(p.type, fmt::format("parameter {}", debug_quoted(p.name)), p.position, scope);
    std::optional<Value> fallback;
    bool left_to_run = false;
    if (p.default_value) {
      fallback = default_value(p, type, functions, ahead_names);
      left_to_run = !fallback;
      // The blank only holds the place: the parameter must have some default to count as optional
      // below, and the left_to_run flag stored with it tells that this is not the real value.
      if (left_to_run) fallback = Value::blank();
    }
    sig.params.push_back(Param{p.name, std::move(type), std::move(fallback), p.variadic, left_to_run});
  }
  sig.result = resolve_annotation(def.return_type, "return", def.position, scope);
  for (const Type& variable : type_vars) {
    const bool used = std::any_of(sig.params.begin(), sig.params.end(), [&](const Param& p) {
      return mentions_type_var(p.type) && mentions(p.type, variable);
    });
    if (!used) {
      throw ExpressionError(fmt::format("Type variable {} isn't used by any parameter, so a call could never infer it.",
                                        display(variable)),
                            def.position);
    }
  }

  // For parameters a, b with a default and a variadic c, this gives fixed = 2, required = 1 and no
  // upper limit, and the function type lists c as an array of its element type.
  size_t required = 0;
  bool has_variadic = false;
  std::vector<Type> parameter_types;
  for (const Param& p : sig.params) {
    if (p.variadic) {
      has_variadic = true;
      parameter_types.push_back(Type::array_of(p.type));
      continue;
    }
    ++sig.fixed;
    if (!p.default_value) ++required;
    parameter_types.push_back(p.type);
  }
  const Type function_type = Type::function(std::move(parameter_types), sig.result);
  std::optional<size_t> max_args;
  if (!has_variadic) max_args = sig.fixed;
  // Copied only now, after fixed has been counted. The result-type function outlives this call, so
  // it holds the signature by shared pointer instead of referring to the local one.
  auto signature = std::make_shared<const Signature>(sig);
  ResultTypeFn result_type = [signature](const std::vector<Type>& args, const syntax::Call& call) {
    return result_type_of(*signature, args, call);
  };
  auto finish = [&](FunctionSpec spec) {
    if (sig.generic)
      spec.generic_signature = function_type;
    else
      spec.signature = function_type;
    return spec;
  };

  if (const auto* ahead = std::get_if<ForwardMode::DeclareAhead>(&mode.data)) {
    FunctionSpec stub =
        FunctionSpec::new_eager(def.name, required, max_args, std::move(result_type), stub_body(def.name, ahead->slot));
    stub.forward = ahead->slot;
    return finish(std::move(stub));
  }
  // Only a standalone declaration refuses to call itself; a function completed after being
  // declared ahead is let through.
  if (std::holds_alternative<ForwardMode::Standalone>(mode.data) && calls_function(*def.body, def.name))
    throw ExpressionError("Recursive functions are not supported yet.", def.position);

  VariableTypes parameter_env;
  // Inside the body a variadic parameter is one array, while callers pass its elements one by one.
  for (const Param& p : sig.params)
    parameter_env.insert_or_assign(p.name, p.variadic ? Type::array_of(p.type) : known_columns(p.type));

  std::vector<std::string> read = syntax::variables_in(*def.body);
  // The walk for expect_error names is made only if something looks captured. Those names are then
  // taken out and the rest is tested again, so that an expected category such as CastError isn't
  // reported as an outer variable.
  if (!outside_names(read, sig.params, scope).empty()) {
    const std::vector<std::string> expected = expectation_names(*def.body, scope);
    std::erase_if(read, [&](const std::string& name) {
      return std::find(expected.begin(), expected.end(), name) != expected.end();
    });
  }
  const std::string captured = outside_names(read, sig.params, scope);
  if (!captured.empty()) {
    throw ExpressionError(fmt::format("Function bodies cannot capture outer variables yet; found: {}.", captured),
                          def.position);
  }
  check_requirements(def, sig.params, parameter_env, scope);
  auto [body_type, propagated] =
      collect_propagated_errors([&] { return check_types(*def.body, parameter_env, scope, nullptr); });
  fold_constants(*def.body, scope, &parameter_env);
  check_try(def, sig.result, propagated);
  // The body may return less than is declared: a body of type int fits a declared int | error.
  if (!sig.result.accepts(body_type)) {
    throw ExpressionError(fmt::format("{}() declares return type {}, but its body returns {}.", def.name,
                                      display(sig.result), display(body_type)),
                          def.position);
  }

  const bool result_takes_type = values::shows_inner_types(sig.result) || mentions_type_var(sig.result);
  // The scope is moved into the function here, so every check that reads it has to come before
  // this line.
  auto function = std::make_shared<const UserFunction>(UserFunction{
      def.name, sig.params, def.requirements, std::move(scope), def.body, sig.result, sig.generic, result_takes_type});
  FunctionSpec spec = FunctionSpec::new_eager(def.name, required, max_args, std::move(result_type), call_body(function));
  spec.user_function = function;
  // The precheck shares the function with the call body. A variadic function gets none, even if it
  // has requires clauses.
  if (!def.requirements.empty() && !has_variadic) spec = std::move(spec).with_precheck(requirement_precheck(function));
  return finish(std::move(spec));
}

// Looks through the whole tree and stops at the first call found. A method call is matched by its
// last part alone, whatever its target is: for the name "m::f", any x.f() counts. A name without
// "::" can be matched only by a plain call.
bool calls_function(const syntax::Node& node, std::string_view name) {
  std::vector<const syntax::Node*> pending{&node};
  while (!pending.empty()) {
    const syntax::Node* n = pending.back();
    pending.pop_back();
    if (const auto* call = n->get<syntax::Call>(); call && call->name == name) return true;
    if (const auto* method = n->get<syntax::Node::MethodCall>()) {
      const std::string suffix = "::" + method->name;
      // The size test demands something before the "::", so a name that consists of the suffix
      // alone doesn't match.
      if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
    }
    for (const syntax::Node* child : syntax::child_nodes(*n)) pending.push_back(child);
  }
  return false;
}

}  // namespace zelk::eval
