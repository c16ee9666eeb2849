// Closure values.
#include "engine/evaluator/closures.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/evaluator/check.h"
#include "engine/generics/annotations.h"
#include "engine/generics/generics.h"
#include "engine/parser/tree_walks.h"
#include "engine/runtime/handed_variables.h"

namespace zelk::eval {

using values::debug_quoted;

namespace {

// The parameters of a call whose values may be handed over to their reads.
constexpr size_t kMostBoundParameters = 8;

// What a closure value keeps from the moment it was made.
struct ClosureState {
  Variables captured;
  std::vector<std::string> parameters;
  std::vector<Type> parameter_types;  // as annotated, the type variables bound
  // Whether an argument may need to take its parameter's type (a type with
  // element, column or field types, or a decimal one).
  std::vector<char> takes_type;
  // Whether the body reads the parameter at most once whichever way it
  // runs: a call hands its value over to that read (HandedVariables).
  std::vector<char> read_once;
  // The fields (parameter, lower-case field name) of struct parameters the
  // body reads only through their fields, each read at most once: a call
  // hands them over to that read.
  std::vector<std::pair<size_t, std::string>> fields_read_once;
  // Whether any is: a call of a closure that hands nothing over binds its
  // arguments and runs its body with no more work than that.
  bool hands_over = false;
  std::optional<RowMap> row;
  FunctionTable functions;
  syntax::NodePtr body;
  // The environment of a call: the captured variables with the parameters
  // bound, made at the first call and lent to each later one, so a call
  // copies no map. A call that starts while it is lent (recursion through a
  // function value, another thread) makes its own.
  mutable std::atomic<bool> lent{false};
  mutable std::optional<Environment> reused;
};

// The names the body may look up among the variables: the names it reads
// and the names it calls, since a variable holding a function is called by
// name and no variable list reports callees.
std::vector<std::string> names_read(const Node& body) {
  std::vector<std::string> names = syntax::variables_in(body);
  std::vector<const Node*> pending{&body};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* call = node->get<syntax::Call>()) names.push_back(call->name);
    for (const Node* child : syntax::child_nodes(*node)) pending.push_back(child);
  }
  return names;
}

Value run_body(const ClosureState& state, const Environment& env) {
  try {
    return evaluate_node_inner(*state.body, env, state.row ? &*state.row : nullptr);
  } catch (ExpressionError& e) {
    e.at_if_unset(state.body->position());
    throw;
  }
}

// Gives the lent environment back, its parameters cleared so it holds no
// argument past the call.
class Lending {
 public:
  explicit Lending(const ClosureState& state) : state_(state) {}
  Lending(const Lending&) = delete;
  Lending& operator=(const Lending&) = delete;
  ~Lending() {
    if (state_.reused) {
      Variables& variables = state_.reused->variables;
      for (const std::string& parameter : state_.parameters)
        if (auto it = variables.find(parameter); it != variables.end()) it->second = Value();
    }
    state_.lent.store(false, std::memory_order_release);
  }

 private:
  const ClosureState& state_;
};

// The body on an environment whose parameters are bound, the values of
// those it reads once handed over to that read.
Value run_body_handing_over(const ClosureState& state, const Environment& env, std::span<Value* const> bound) {
  HandedVariables handed;
  for (size_t i = 0; i < bound.size(); ++i)
    if (state.read_once[i]) handed.add(*bound[i], state.parameters[i]);
  for (const auto& [i, field] : state.fields_read_once)
    if (i < bound.size()) handed.add_field(*bound[i], state.parameters[i], field);
  return run_body(state, env);
}

Value call_closure(const ClosureState& state, std::vector<Value>& args) {
  // An argument holding an array that knows no element type takes its
  // parameter's, as a function's parameter gives it.
  // Each argument takes its parameter's type, as a function's does.
  for (size_t i = 0; i < std::min(args.size(), state.parameter_types.size()); ++i) {
    if (values::holds_untyped_array(args[i])) args[i] = values::settled_into(std::move(args[i]), state.parameter_types[i]);
    if (state.takes_type[i]) values::adopt_proved_type(args[i], state.parameter_types[i]);
  }
  bool idle = false;
  // Every parameter is bound at every call, so nothing of an earlier call
  // is left in the lent environment.
  if (args.size() == state.parameters.size() &&
      state.lent.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
    const Lending lending(state);
    if (!state.reused) {
      Environment env{state.captured, state.functions};
      for (const std::string& parameter : state.parameters) env.variables.try_emplace(parameter);
      state.reused = std::move(env);
    }
    Variables& variables = state.reused->variables;
    if (!state.hands_over) {
      for (size_t i = 0; i < args.size(); ++i) variables.find(state.parameters[i])->second = std::move(args[i]);
      return run_body(state, *state.reused);
    }
    Value* bound[kMostBoundParameters];
    const size_t n = std::min(args.size(), kMostBoundParameters);
    for (size_t i = 0; i < args.size(); ++i) {
      Value& parameter = variables.find(state.parameters[i])->second;
      parameter = std::move(args[i]);
      if (i < n) bound[i] = &parameter;
    }
    return run_body_handing_over(state, *state.reused, std::span<Value* const>(bound, n));
  }
  Environment env{state.captured, state.functions};
  if (!state.hands_over) {
    for (size_t i = 0; i < std::min(state.parameters.size(), args.size()); ++i)
      env.variables.insert_or_assign(state.parameters[i], std::move(args[i]));
    return run_body(state, env);
  }
  Value* bound[kMostBoundParameters];
  const size_t n = std::min({state.parameters.size(), args.size(), kMostBoundParameters});
  for (size_t i = 0; i < std::min(state.parameters.size(), args.size()); ++i) {
    Value& parameter = env.variables.insert_or_assign(state.parameters[i], std::move(args[i])).first->second;
    if (i < n) bound[i] = &parameter;
  }
  return run_body_handing_over(state, env, std::span<Value* const>(bound, n));
}

}  // namespace

Type closure_parameter_type(const syntax::LambdaParam& param, const FunctionTable& functions) {
  if (!param.type) {
    throw ExpressionError(fmt::format("Closure parameter {} needs a type annotation ({}: type) — there's no argument "
                                      "type here to infer it from.",
                                      debug_quoted(param.name), param.name),
                          param.position);
  }
  return resolve_annotation(*param.type, fmt::format("closure parameter {}", debug_quoted(param.name)),
                            param.position, functions);
}

ResultTypeFn closure_result_type(std::vector<Type> parameters, Type result) {
  return [parameters = std::move(parameters), result = std::move(result)](const std::vector<Type>& args,
                                                                          const syntax::Call& call) {
    const size_t n = std::min(parameters.size(), args.size());
    for (size_t i = 0; i < n; ++i) {
      if (!parameters[i].accepts(args[i])) {
        throw ExpressionError(fmt::format("closure argument {} must be {}, got {}.", i + 1, parameters[i].to_string(),
                                          args[i].to_string()),
                              call.position);
      }
    }
    return result;
  };
}

namespace {

// The closure's result type as the check proved it, the type variables of
// a generic function making it bound; none where the check kept none.
std::optional<Type> proved_result(const syntax::CheckedType& checked, const Environment& env) {
  const syntax::CheckedType::Proved proved = checked.get();
  if (!proved) return std::nullopt;
  std::optional<Type> type = proved.generic ? bound_in(*proved.type, env) : *proved.type;
  if (!type) return std::nullopt;
  auto signature = type->function_signature();
  if (!signature) return std::nullopt;
  return std::move(signature->second);
}

}  // namespace

Value make_closure(const Node::Lambda& lambda, const syntax::CheckedType& checked, const Environment& env,
                   const RowMap* row) {
  auto state = std::make_shared<ClosureState>();
  // Made inside a generic function, the closure keeps the types the call
  // bound the type variables to ("%T"), which its parameters and the types
  // the check proved in its body name, for as long as it lives.
  TypeBindings bindings;
  for (const auto& [name, value] : env.variables) {
    if (name.empty() || name.front() != '%' || !value.is(values::Kind::Type)) continue;
    state->captured.insert_or_assign(name, value);
    bindings.insert_or_assign(name.substr(1), value.as_type());
  }
  std::vector<Type> parameter_types;
  for (const syntax::LambdaParam& param : lambda.lambda.params) {
    if (!param.type) {
      throw std::logic_error(
          "internal error: entered unreachable code: check_types rejects an unannotated standalone closure param");
    }
    Type type = resolve_annotation(*param.type, "closure parameter", param.position, env.functions);
    if (!bindings.empty() && mentions_type_var(type)) type = substitute(type, bindings);
    state->takes_type.push_back(values::shows_inner_types(type) || type.is_flat_named("decimal"));
    parameter_types.push_back(std::move(type));
    state->parameters.push_back(param.name);
  }

  for (const std::string& name : names_read(*lambda.lambda.body)) {
    if (std::find(state->parameters.begin(), state->parameters.end(), name) != state->parameters.end()) continue;
    auto it = env.variables.find(name);
    if (it == env.variables.end() || state->captured.contains(name)) continue;
    state->captured.insert_or_assign(name, it->second);
  }
  // The result type the check proved; where it kept none, the body is
  // checked against the values it can read: those it captures and the
  // row's cells.
  std::optional<Type> result = proved_result(checked, env);
  if (!result) {
    VariableTypes types;
    for (const auto& [name, value] : state->captured) types.insert_or_assign(name, values::type_of(value));
    for (size_t i = 0; i < parameter_types.size(); ++i) types.insert_or_assign(state->parameters[i], parameter_types[i]);
    std::optional<RowScope> row_types;
    if (row) {
      row_types.emplace();
      for (size_t slot = 0; slot < row->size(); ++slot)
        row_types->insert_or_assign(row->key(slot), values::type_of(row->cell(slot)));
    }
    const ProvisionalCheck from_values;
    result = check_types(*lambda.lambda.body, types, env.functions, row_types ? &*row_types : nullptr);
  }

  if (row) state->row = *row;
  // Whether the body reads each parameter once, worked out only for a
  // parameter that may hold a shared payload.
  state->read_once.assign(state->parameters.size(), 0);
  for (size_t i = 0; i < state->parameters.size(); ++i)
    state->hands_over = state->hands_over || worth_handing_over(parameter_types[i]);
  if (state->hands_over) {
    Environment body_env{state->captured, env.functions};
    for (const std::string& parameter : state->parameters) body_env.variables.insert_or_assign(parameter, Value::blank());
    for (size_t i = 0; i < state->parameters.size(); ++i) {
      if (!worth_handing_over(parameter_types[i])) continue;
      const std::string& parameter = state->parameters[i];
      state->read_once[i] = reads_variable_once(*lambda.lambda.body, parameter, body_env);
      if (state->read_once[i]) continue;
      for (std::string& field : fields_worth_handing_over(parameter_types[i]))
        if (reads_variable_field_once(*lambda.lambda.body, parameter, field, body_env))
          state->fields_read_once.emplace_back(i, std::move(field));
    }
    state->hands_over = !state->fields_read_once.empty() ||
                        std::find(state->read_once.begin(), state->read_once.end(), 1) != state->read_once.end();
  }
  state->parameter_types = parameter_types;
  state->functions = env.functions;
  state->body = lambda.lambda.body;
  const size_t arity = parameter_types.size();
  Type type = Type::function(parameter_types, *result);
  std::shared_ptr<const ClosureState> kept = std::move(state);
  ResultTypeFn result_type = closure_result_type(std::move(parameter_types), std::move(*result));
  FunctionSpec spec = FunctionSpec::new_eager("<closure>", arity, arity, std::move(result_type),
                                              [kept](std::vector<Value>& args) {
                                                return call_closure(*kept, args);
                                              })
                          .with_signature(type);
  return Value::function(values::FunctionValue{std::move(type), share(std::move(spec))});
}

}  // namespace zelk::eval
