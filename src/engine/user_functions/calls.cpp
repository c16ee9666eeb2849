// Calling a user function: argument binding with integer promotion, the
// per-thread call stack and its depth limit, the `requires` clauses, the
// body on a stack with room enough, and the stub that forwards to the
// complete spec.
#include "engine/user_functions/calls.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/handed_variables.h"
#include "engine/runtime/stack_growth.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/helpers.h"
#include "engine/generics/generics.h"
#include "engine/parser/tree_walks.h"
#include "engine/user_functions/limits.h"
#include "engine/values/collection.h"

namespace zelk::eval {

using values::ErrorCategory;
using values::ExpressionError;

namespace {

// Names of the user functions now running on this thread, outermost last to leave. CallDepth alone
// pushes and pops here, so the size is the nesting depth.
thread_local std::vector<std::string> t_call_stack;

// The parameter values in parameter order, blank where a parameter got none.
std::vector<Value> parameter_values(const std::vector<Param>& params, const Variables& variables) {
  std::vector<Value> out;
  out.reserve(params.size());
  for (const Param& p : params) {
    auto it = variables.find(p.name);
    out.push_back(it == variables.end() ? Value::blank() : it->second);
  }
  return out;
}

// Runs before the refused name is pushed, so that name is added by hand after the tail of the
// stack. With five active calls and a shown limit of three, the loop starts at index 2 and prints
// the last three, then the refused one.
std::string recursion_message(const std::string& refused) {
  // Taking the smaller of the two keeps the unsigned subtraction below from wrapping when the
  // stack is shorter than the shown limit.
  const size_t shown = std::min(t_call_stack.size(), kRecursionTraceShown);
  std::string recent;
  for (size_t i = t_call_stack.size() - shown; i < t_call_stack.size(); ++i) {
    recent += t_call_stack[i];
    recent += " \u2192 ";
  }
  return fmt::format("More than {} nested function calls. Most recent: \u2026 \u2192 {}{}", kRecursionLimit, recent,
                     refused);
}

// A parameter's or result's declared type with the call's type variables
// bound.
Type bound_declared(const Type& declared, bool generic, const TypeBindings& bindings) {
  return generic && mentions_type_var(declared) ? substitute(declared, bindings) : declared;
}

// A `many` parameter's element type with the call's type variables bound;
// blank where nothing bound them (no argument reached it).
Type bound_element(const Type& declared, const TypeBindings& bindings) {
  if (!mentions_type_var(declared)) return declared;
  return bindings.empty() ? Type::flat("blank") : substitute(declared, bindings);
}

// Whether adopt_proved_type may change a value of a type the check accepts
// for `type`: a type without parameters leaves every value as it is but an
// int taken as a decimal.
bool may_adopt(const Type& type) { return type.fields() || type.is_flat_named("decimal"); }

// What a call hands over to the reads of its body (HandedParams), worked
// out by the first call.
[[gnu::noinline]] const HandedParams& work_out_handed_params(const UserFunction& f) {
  HandedParams& handed = *f.handed;
  const std::lock_guard lock(handed.working);
  // Another thread may have finished the work while this one waited for the lock. Without this
  // second look the fields would be appended twice. Relaxed order is enough, since the mutex
  // already orders the two threads.
  if (handed.known.load(std::memory_order_relaxed)) return handed;
  Environment env{{}, f.scope};
  for (const Param& p : f.params) env.variables.insert_or_assign(p.name, Value::blank());
  // The result is a 64-bit mask, so parameters from index 64 on are not handed over; shifting by
  // 64 or more would be undefined.
  for (size_t i = 0; i < std::min<size_t>(f.params.size(), 64); ++i) {
    const Param& p = f.params[i];
    if (!p.variadic && !worth_handing_over(p.type)) continue;
    // A parameter handed over whole skips the field search, so it is never listed both as a bit
    // and by its fields.
    if (reads_variable_once(*f.body, p.name, env)) {
      handed.params |= uint64_t{1} << i;
      continue;
    }
    if (p.variadic) continue;
    for (std::string& field : fields_worth_handing_over(p.type))
      if (reads_variable_field_once(*f.body, p.name, field, env)) handed.fields.push_back({i, std::move(field)});
  }
  // Must stay the last write: the release store publishes params and fields to readers that see
  // `known` through the acquire load and take no lock. Nothing here changes them afterwards.
  handed.known.store(true, std::memory_order_release);
  return handed;
}

inline const HandedParams& handed_params(const UserFunction& f) {
  const HandedParams& handed = *f.handed;
  if (handed.known.load(std::memory_order_acquire)) [[likely]]
    return handed;
  return work_out_handed_params(f);
}

}  // namespace

// takes_type is worked out from this->type because the plain name means the constructor's
// argument, which has been moved from by then. That needs `type` to be declared before takes_type
// in the class, as members are initialised in declaration order.
Param::Param(std::string name, Type type, std::optional<Value> default_value, bool variadic, bool default_left_to_run)
    : name(std::move(name)),
      type(std::move(type)),
      default_value(std::move(default_value)),
      variadic(variadic),
      default_left_to_run(default_left_to_run),
      takes_type(values::shows_inner_types(this->type) || mentions_type_var(this->type)) {}

// The entries of params and params_adopt stand at the same index as the declared parameter, which
// is how bind_arguments looks them up. The bindings are moved in last because all the steps before
// read them.
BoundTypes bound_types(const UserFunction& function, TypeBindings bindings) {
  BoundTypes bound;
  bound.params.reserve(function.params.size());
  bound.params_adopt.reserve(function.params.size());
  for (const Param& p : function.params) {
    Type type = p.variadic ? bound_element(p.type, bindings) : bound_declared(p.type, true, bindings);
    bound.params_adopt.push_back(may_adopt(type));
    bound.params.push_back(std::move(type));
  }
  bound.result = bound_declared(function.result, true, bindings);
  bound.variables.reserve(bindings.size());
  for (const auto& [name, type] : bindings) bound.variables.emplace_back("%" + name, Value::type(type));
  bound.bindings = std::move(bindings);
  return bound;
}

// Tries the fast path first and falls back to the evaluator when that gives no value. The fallback
// binds the arguments, enters the call stack, checks the clauses, sets up the handover and then
// runs the body, in that order.
Value call_user_function(const UserFunction& f, std::vector<Value>& args, const BoundTypes* proved) {
  FastRetreat retreat;
  if (auto fast = fast_call(f, args, retreat)) return std::move(*fast);
  // From here on a non-null `proved` implies a generic function, which the choice of result type
  // below relies on.
  if (!f.generic) proved = nullptr;
  // What a generic call the check did not see binds; made only for one.
  std::optional<TypeBindings> unified;
  if (f.generic && !proved) unified.emplace();
  Environment env{bind_arguments(f.params, args, f.generic, proved, unified ? &*unified : nullptr), f.scope};
  // Outlives the try block, so this function's name is still on the stack when the handler copies
  // it into a trace.
  CallDepth depth(f.name);
  if (!f.requirements.empty()) {
    // These copies end with the block, so none is left beside the variables in env when the body
    // runs.
    const std::vector<Value> values = parameter_values(f.params, env.variables);
    if (auto message = failed_requirement(f.name, f.requirements, f.params, values, env))
      throw ExpressionError::with_category(std::move(*message), ErrorCategory::Constraint);
  }
  // Set up after the clauses have run: the reads were counted over the body alone, while a clause
  // may read the same parameters.
  std::optional<HandedVariables> handed;
  const HandedParams& once = handed_params(f);
  if (once.params || !once.fields.empty()) {
    handed.emplace();
    for (size_t i = 0; i < f.params.size() && i < 64; ++i) {
      // Bit i stands for parameter i: a mask of 5 (binary 101) hands over parameters 0 and 2.
      if (!(once.params >> i & 1)) continue;
      if (auto it = env.variables.find(f.params[i].name); it != env.variables.end())
        handed->add(it->second, f.params[i].name);
    }
    for (const HandedParams::Field& field : once.fields) {
      const std::string& name = f.params[field.param].name;
      if (auto it = env.variables.find(name); it != env.variables.end()) handed->add_field(it->second, name, field.name);
    }
  }
  try {
    Value result = settled_to_declared(
        with_enough_stack([&] { return evaluate_node_inner(*f.body, env, nullptr); }), f.result);
    // `unified` is read only for a generic call without `proved`, the same condition under which
    // it was created and filled by bind_arguments.
    if (f.result_takes_type) {
      if (proved)
        values::adopt_proved_type(result, proved->result);
      else if (f.generic)
        values::adopt_proved_type(result, bound_declared(f.result, true, *unified));
      else
        values::adopt_proved_type(result, f.result);
    }
    return result;
  } catch (ExpressionError& e) {
    // Here the error becomes an ordinary return value, and it skips the steps that give a result
    // its declared type.
    if (e.propagated) return *e.propagated;  // try carried an error value out of the body
    e.at_if_unset(f.body->position());
    // The innermost call handles the error first and records the full stack; outer calls find a
    // trace already there and leave it.
    if (e.trace.empty()) e.trace = t_call_stack;
    throw;
  }
}

Value settled_to_declared(Value value, const Type& declared) {
  if (!values::holds_untyped_array(value) || mentions_type_var(declared)) return value;
  return values::settled_into(std::move(value), declared);
}

// Arguments go by position to the parameters that are not variadic, and the remainder to the first
// variadic one. With parameters a, b and variadic rest, five arguments give a the first, b the
// second and rest the last three. Surplus arguments without a variadic parameter are not bound.
Variables bind_arguments(const std::vector<Param>& params, std::vector<Value>& args, bool generic,
                         const BoundTypes* proved, TypeBindings* bound) {
  std::vector<const Param*> fixed;
  const Param* variadic = nullptr;
  for (const Param& p : params) {
    if (!p.variadic)
      fixed.push_back(&p);
    else if (!variadic)
      variadic = &p;
  }
  if (!generic) proved = nullptr;
  // The proved bindings are read where they are, not copied: a call pays
  // for them only in the variables it binds.
  TypeBindings unified;
  // Has to come before the binding loop, which moves the values out of `args`. Defaults take no
  // part in the unification.
  if (generic && !proved) {
    for (size_t i = 0; i < args.size(); ++i) {
      const Param* p = i < fixed.size() ? fixed[i] : variadic;
      if (p) (void)unify(p->type, public_type_of(args[i]), unified);  // the checker refused misfits
    }
  }
  const TypeBindings& bindings = proved ? proved->bindings : unified;
  Variables variables;
  for (size_t i = 0; i < fixed.size(); ++i) {
    const Param& p = *fixed[i];
    std::optional<Value> value;
    if (i < args.size())
      value = std::move(args[i]);
    else if (p.default_value) {
      if (p.default_left_to_run) [[unlikely]]
        RunBudget::stop_here();
      // Copied, not moved, because the parameter list is shared by later calls.
      value = *p.default_value;
    }
    // With neither argument nor default the name stays out of the variables, so readers of the
    // result must look it up and allow for a miss.
    if (!value) continue;
    Value taken = settled_to_declared(std::move(*value), p.type);
    if (proved) {
      // The index in declaration order, which differs from i once a variadic parameter comes
      // earlier: for a, variadic rest, b, the parameter b has i = 1 but stands at 2.
      const size_t at = static_cast<size_t>(&p - params.data());
      if (proved->params_adopt[at]) values::adopt_proved_type(taken, proved->params[at]);
    } else if (generic && mentions_type_var(p.type))
      values::adopt_proved_type(taken, substitute(p.type, bindings));
    else if (p.takes_type || generic)
      values::adopt_proved_type(taken, p.type);
    variables.insert_or_assign(p.name, std::move(taken));
  }
  if (variadic) {
    const Type element =
        proved ? proved->params[static_cast<size_t>(variadic - params.data())] : bound_element(variadic->type, bindings);
    std::vector<Value> rest;
    // Without surplus arguments the loop does nothing and the variadic parameter becomes an empty
    // array, so it is bound in either case.
    for (size_t i = fixed.size(); i < args.size(); ++i) {
      values::adopt_proved_type(args[i], element);
      rest.push_back(std::move(args[i]));
    }
    variables.insert_or_assign(variadic->name, Value::array(values::Array::make(std::move(rest), element)));
  }
  if (proved)
    for (const auto& [name, type] : proved->variables) variables.insert_or_assign(name, type);
  else
    for (const auto& [name, type] : bindings) variables.insert_or_assign("%" + name, Value::type(type));
  // Left to the end because `bindings` may refer to `unified`, and the loop above still reads it.
  if (bound && &bindings == &unified) *bound = std::move(unified);
  return variables;
}

// Stops at the first clause that fails. `params` and `values` are matched by index, so callers
// must build them in step.
std::optional<std::string> failed_requirement(std::string_view name,
                                              const std::vector<syntax::Requirement>& requirements,
                                              const std::vector<Param>& params, const std::vector<Value>& values,
                                              const Environment& env) {
  for (const syntax::Requirement& clause : requirements) {
    Value holds;
    try {
      holds = evaluate_node_inner(*clause.condition, env, nullptr);
    } catch (ExpressionError& e) {
      e.at_if_unset(clause.condition->position());
      throw;
    }
    // A result that is not a Bool counts as a failed clause, not as an error.
    if (holds.is(values::Kind::Bool) && holds.as_bool()) continue;
    const std::vector<std::string> read = syntax::variables_in(*clause.condition);
    std::string received;
    for (size_t i = 0; i < std::min(params.size(), values.size()); ++i) {
      // Lists just the parameters the clause reads: for a clause a < b with a = 3 and b = 2, a
      // third parameter c is left out.
      if (std::find(read.begin(), read.end(), params[i].name) == read.end()) continue;
      if (!received.empty()) received += ", ";
      received += fmt::format("{} = {}", params[i].name, values::format_result(values[i]));
    }
    return fmt::format("{} requires {}\n  received: {}", name, clause.text, received);
  }
  return std::nullopt;
}

// Checks before pushing, so a limit of N admits N nested calls and refuses the next. When it
// throws, nothing was pushed and no destructor runs, which keeps the stack balanced.
CallDepth::CallDepth(const std::string& name) {
  if (t_call_stack.size() >= kRecursionLimit)
    throw ExpressionError::with_category(recursion_message(name), ErrorCategory::RecursionLimit);
  t_call_stack.push_back(name);
}

CallDepth::~CallDepth() { t_call_stack.pop_back(); }

// Refers to the live stack, which changes as calls begin and end; copy it to keep a snapshot.
const std::vector<std::string>& active_calls() { return t_call_stack; }

// The captured pointer keeps the function alive as long as the returned callable. No proved
// bindings are passed, so a generic function unifies its type variables from the argument values.
EagerFn call_body(std::shared_ptr<const UserFunction> function) {
  return [function = std::move(function)](std::vector<Value>& args) {
    return call_user_function(*function, args, nullptr);
  };
}

// Returning quietly means no objection, not that the clauses hold; the call checks them again.
PrecheckFn requirement_precheck(std::shared_ptr<const UserFunction> function) {
  return [function = std::move(function)](const std::vector<std::optional<Value>>& constants) {
    std::vector<Value> args;
    for (const auto& c : constants) {
      if (!c) return;  // a clause over an unknown argument waits for the call
      // Copied because bind_arguments moves values out of its argument list, while the constants
      // belong to the caller.
      args.push_back(*c);
    }
    const UserFunction& f = *function;
    Environment env{bind_arguments(f.params, args, f.generic), f.scope};
    std::vector<Value> values;
    std::vector<Param> bound;
    for (const Param& p : f.params) {
      auto it = env.variables.find(p.name);
      // Skips an unbound parameter in both lists at once, so their indexes still match for
      // failed_requirement.
      if (it == env.variables.end()) continue;
      values.push_back(it->second);
      bound.push_back(p);
    }
    std::optional<std::string> message;
    try {
      message = failed_requirement(f.name, f.requirements, bound, values, env);
    } catch (const ExpressionError&) {
      return;  // left to the call
    }
    // Thrown outside the try block above, whose handler would otherwise swallow it.
    if (message) throw ExpressionError::with_category(std::move(*message), ErrorCategory::Constraint);
  };
}

EagerFn stub_body(std::string name, ForwardSlotRef slot) {
  return [name = std::move(name), slot = std::move(slot)](std::vector<Value>& args) -> Value {
    // The slot is read at each call, not when the stub is made, so a stub created early forwards
    // as soon as the slot holds an eager spec.
    FunctionSpecRef target = slot->get();
    if (!target || !target->implementation.is_eager())
      throw ExpressionError(fmt::format("{}() was called before its declaration finished.", name));
    return target->implementation.eager_body()(args);
  };
}

}  // namespace zelk::eval
