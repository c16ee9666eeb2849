// Evaluator rules for calls, method calls and struct literals, the run-time
// twin of check_calls. Argument counts and types are not tested again: the
// checker has done so.
#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/calls.h"
#include "engine/evaluator/cast_syntax.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"
#include "engine/user_functions/calls.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ErrorCategory;
using values::Kind;

namespace {

// The variable of a call's name, or null.
const Value* variable_of(const HashedName& name, const Environment& env) {
  if (env.variables.empty()) return nullptr;
  auto it = env.variables.find(name);
  return it == env.variables.end() ? nullptr : &it->second;
}

// The value a call's name is bound to: a variable, or a cell of the row map
// under the name as written.
const Value* binding_of(const HashedName& name, const Environment& env, const RowMap* row) {
  if (const Value* variable = variable_of(name, env)) return variable;
  return row ? row->find(name) : nullptr;
}

// The body on the evaluated arguments, after any already in the buffer (a
// method's receiver).
Value call_eager(const EagerFn& body, const std::vector<syntax::NodePtr>& args, const Environment& env,
                 const RowMap* row, ArgumentBuffer& buffer) {
  std::vector<Value>& values = buffer.values();
  values.reserve(values.size() + args.size());
  for (const auto& arg : args) values.push_back(evaluate_node(*arg, env, row));
  // Under a budget a body is spent by what it may walk: a value bound once
  // and summed again and again costs its elements every time.
  if (RunBudget* budget = RunBudget::current()) [[unlikely]]
    for (const Value& value : values) budget->spend_walk(value);
  return body(values);
}

// Inlined into its callers, as every built-in call goes through it.
[[gnu::always_inline]] inline Value call_eager(const EagerFn& body, const std::vector<syntax::NodePtr>& args,
                                               const Environment& env, const RowMap* row) {
  ArgumentBuffer buffer;
  return call_eager(body, args, env, row, buffer);
}

// A built-in whose body depends on its arguments alone takes at most this
// many arguments held on the stack; a call with more goes through a list.
constexpr size_t kHeldArguments = 4;

// The pure body on arguments held here: no list taken from the pool, no
// std::function between the call and the body.
[[gnu::always_inline]] inline Value call_pure(PureFn body, const std::vector<syntax::NodePtr>& args,
                                              const Environment& env, const RowMap* row) {
  Value values[kHeldArguments];
  const size_t count = args.size();
  for (size_t i = 0; i < count; ++i) values[i] = evaluate_node(*args[i], env, row);
  if (RunBudget* budget = RunBudget::current()) [[unlikely]]
    for (size_t i = 0; i < count; ++i) budget->spend_walk(values[i]);
  return body(std::span<Value>(values, count));
}

const EagerFn& eager_body(const FunctionSpec& entry, const char* unreachable) {
  if (!entry.implementation.is_eager()) throw std::logic_error(unreachable);
  return entry.implementation.eager_body();
}

Value evaluate_call_to(const Call& call, const Environment& env, const RowMap* row, bool to_entry);

// A call built in place of another is evaluated in full, from the first
// step; an error without a position gets the built call's.
Value evaluate_replacement(const Call& call, const Environment& env, const RowMap* row) {
  try {
    return evaluate_call(call, env, row);
  } catch (ExpressionError& e) {
    e.at_if_unset(call.position);
    throw;
  }
}

// evaluate_node for a lazy body under a budget: what the body is handed is
// spent by what it may walk, as an eager body's arguments are.
Value evaluate_walked(const Node& node, const Environment& env, const RowMap* row) {
  Value value = evaluate_node(node, env, row);
  RunBudget::spend_walk_here(value);
  return value;
}

// The complete user function an entry runs (a stub's, once its slot is
// filled), kept alive by `holder`; null for any other entry.
const std::shared_ptr<const UserFunction>* user_function_of(const FunctionSpec& entry, FunctionSpecRef& holder) {
  if (entry.user_function) return &entry.user_function;
  if (!entry.forward) return nullptr;
  holder = entry.forward->get();
  return holder && holder->user_function ? &holder->user_function : nullptr;
}

// A call of a generic user function whose check kept the bindings of its
// type variables: they are bound so at the run too (those of a generic
// function running the call first bound as its own call bound them). None
// when the entry is no such function or a binding is not known.
std::optional<Value> call_as_checked(const Call& call, const FunctionSpec& entry,
                                     const syntax::CheckedType::Proved& proved, const Environment& env,
                                     const RowMap* row) {
  FunctionSpecRef holder;
  const std::shared_ptr<const UserFunction>* held = user_function_of(entry, holder);
  if (!held || !(*held)->generic) return std::nullopt;
  const UserFunction* function = held->get();
  const std::optional<Type> kept = proved.generic ? bound_in(*proved.type, env) : *proved.type;
  if (!kept || !kept->fields()) return std::nullopt;
  // The function's types bound as the bindings say, worked out once for a
  // run of calls of one function with the same bindings (a call in a loop)
  // and kept per thread. The function is watched without being kept alive:
  // while it lives, no other function has its address. The call holds the
  // types it reads, which a call inside it may replace here.
  thread_local Type read_from;
  thread_local const UserFunction* read_for = nullptr;
  thread_local std::weak_ptr<const UserFunction> read_for_alive;
  thread_local std::shared_ptr<const BoundTypes> read;
  if (!read || read_for != function || read_for_alive.expired() ||
      !(read_from.same_node(*kept) || read_from == *kept)) {
    TypeBindings made;
    for (const values::TypeParam& bound : *kept->fields())
      if (bound.label) made.insert_or_assign(*bound.label, bound.type);
    read = std::make_shared<const BoundTypes>(bound_types(*function, std::move(made)));
    read_for = function;
    read_for_alive = *held;
    read_from = *kept;
  }
  const std::shared_ptr<const BoundTypes> bound = read;
  const EagerFn body = [function, &bound](std::vector<Value>& args) {
    return call_user_function(*function, args, bound.get());
  };
  return call_eager(body, call.args, env, row);
}

// A call whose type variables the check bound, kept out of run_body so
// that the path every other call takes stays small enough to inline.
[[gnu::noinline]] Value run_as_checked(const Call& call, const FunctionSpec& entry,
                                       const syntax::CheckedType::Proved& proved, const Environment& env,
                                       const RowMap* row) {
  if (std::optional<Value> value = call_as_checked(call, entry, proved, env, row)) return std::move(*value);
  return call_eager(entry.implementation.eager_body(), call.args, env, row);
}

// The entry's body on the call's arguments, once no rewrite applies.
Value run_body(const Call& call, const FunctionSpec& entry, const Environment& env, const RowMap* row) {
  if (entry.pure_body && call.args.size() <= kHeldArguments) [[likely]]
    return call_pure(entry.pure_body, call.args, env, row);
  if (entry.implementation.is_lazy()) {
    const EvaluateCallback evaluate = RunBudget::current() ? evaluate_walked : evaluate_node;
    return entry.implementation.lazy_body()(call.args, env, evaluate, row);
  }
  if (const syntax::CheckedType::Proved proved = call.bindings.get()) [[unlikely]]
    return run_as_checked(call, entry, proved, env, row);
  // sum, avg, min and max pass over blank values themselves, so a shared
  // column reaches them as it is, without a copy.
  return call_eager(entry.implementation.eager_body(), call.args, env, row);
}

Value run_entry(const Call& call, const FunctionSpec& entry, const Environment& env, const RowMap* row) {
  std::optional<Call> fresh;
  if (const Call* rewritten = rewrite_run_call(call, entry, env, fresh)) return evaluate_replacement(*rewritten, env, row);
  return run_body(call, entry, env, row);
}

// A call that no registry entry answers, or that a variable holding a
// function takes over from a built-in.
Value call_binding(const Call& call, const HashedName& name, const Environment& env, const RowMap* row) {
  if (call.name.find("::") != std::string::npos)
    throw unknown_namespaced_function(call.name, env.functions, call.position);
  const Value* binding = binding_of(name, env, row);
  // A row closure's parameter called by the row name it stands for: a
  // function of the name the script wrote takes the call as it would from
  // the parameter itself.
  if (!call.written_name.empty()) {
    const FunctionSpec* named = env.functions.find(call.written_name);
    if (named && !(binding && binding->is(Kind::Function) && named->is_builtin()))
      return run_entry(Call{call.written_name, call.args, call.position}, *named, env, row);
  }
  if (!binding || !binding->is(Kind::Function)) {
    throw ExpressionError::with_category(fmt::format("Unknown function: {}().", values::message_text(call.shown_name())),
                                         ErrorCategory::Name, call.position);
  }
  const values::FunctionValue& function = binding->as_function();
  if (auto target = function.type.function_ref_name()) {
    // A reference to a registry entry runs as a call of that entry, so a
    // lazy built-in gets its argument nodes. It goes to the entry, never
    // back to the variable (which may be named like the built-in).
    if (FunctionSpecRef entry = env.functions.get(*target); entry && entry == function.spec) {
      const Call redirected{*target, call.args, call.position};
      try {
        return evaluate_call_to(redirected, env, row, true);
      } catch (ExpressionError& e) {
        e.at_if_unset(call.position);
        throw;
      }
    }
  }
  const EagerFn& body = eager_body(
      *function.spec, "internal error: entered unreachable code: a first-class function value is never backed by a lazy impl");
  return call_eager(body, call.args, env, row);
}

// Whether the literal writes each of the struct's fields once, in declared order.
bool in_declared_order(const Node::StructLiteral& literal, const TypeShape::Struct& shape) {
  if (literal.fields.size() != shape.fields.size()) return false;
  for (size_t i = 0; i < shape.fields.size(); ++i)
    if (literal.fields[i].first != shape.fields[i].first) return false;
  return true;
}

}  // namespace

Value evaluate_call(const Call& call, const Environment& env, const RowMap* row) {
  return evaluate_call_to(call, env, row, false);
}

namespace {

// `to_entry`: the call names a registry entry through a reference, so no
// variable takes it over.
Value evaluate_call_to(const Call& call, const Environment& env, const RowMap* row, bool to_entry) {
  if (auto value = module_introspection(call, env.functions)) return std::move(*value);
  if (call.name == "cast" && !env.functions.contains("cast")) return evaluate_cast_call(call, env, row);

  const HashedName name(call.name);
  const Value* binding = binding_of(name, env, row);
  const FunctionSpec* entry = env.functions.find(call.name);
  // A variable holding a function shadows a built-in of its name; user
  // functions, markers, constants and module members win over variables.
  if (entry && (to_entry || !(binding && binding->is(Kind::Function) && entry->is_builtin())))
    return run_entry(call, *entry, env, row);
  return call_binding(call, name, env, row);
}

// What a call site resolves to under one function table: the entry its
// name finds, and how the call runs. All of it depends only on the call and
// the table, never on the variables or the row.
enum class SiteRoute : uint64_t {
  // Anything else: the whole rule, every time.
  Full,
  // A registry entry that runs as written: no module introspection, no
  // cast form, and no rewrite that depends on the call's shape.
  Entry,
  // The same for a built-in, which a variable holding a function of its
  // name takes over.
  Builtin,
  // No entry: a variable or row cell holding a function, or an error.
  Binding,
};

// The site's memo, under the table's generation: the entry with the route
// in its low bits (an entry's address is a multiple of 8), a row key list
// known not to hold the call's name (its id, or 0), and the name's hash.
struct SiteBinding {
  syntax::SiteCache::Entry memo;

  static constexpr uint64_t kRouteBits = 7;

  const FunctionSpec* entry() const { return reinterpret_cast<const FunctionSpec*>(memo.first & ~kRouteBits); }
  SiteRoute route() const { return static_cast<SiteRoute>(memo.first & kRouteBits); }
  uint64_t keys_without_name() const { return memo.second; }
  size_t hash() const { return memo.third; }
};
static_assert(alignof(FunctionSpec) > SiteBinding::kRouteBits);

// Whether the rule's first steps (module introspection, the cast form) may
// take the call: decided on the name and argument count alone.
bool may_be_special(const Call& call) {
  return call.name == "cast" || ((call.name == "type_of" || call.name == "members") && call.args.size() == 1);
}

SiteRoute route_of(const Call& call, const FunctionSpec* entry, const FunctionTable& functions) {
  if (may_be_special(call)) return SiteRoute::Full;
  if (!entry) return SiteRoute::Binding;
  try {
    if (has_shape_rewrite(call, *entry, functions)) return SiteRoute::Full;
    return entry->is_builtin() ? SiteRoute::Builtin : SiteRoute::Entry;
  } catch (...) {
    // The whole rule raises it again, where the call would have.
    return SiteRoute::Full;
  }
}

SiteBinding bind_site(const Call& call, const FunctionTable& functions, const syntax::SiteCache& site) {
  SiteBinding bound;
  if (site.read(functions.generation(), bound.memo)) return bound;
  const FunctionSpec* entry = functions.find(call.name);
  const SiteRoute route = route_of(call, entry, functions);
  bound.memo = {functions.generation(), reinterpret_cast<uint64_t>(entry) | static_cast<uint64_t>(route), 0,
                HashedName(call.name).hash};
  site.write(bound.memo);
  return bound;
}

// Whether a variable, or else a cell of the row, holding a function takes a
// built-in's call over. A row key list found without the name is kept on
// the site, so a loop over the rows of one table asks its keys once.
bool taken_over(const HashedName& name, const Environment& env, const RowMap* row, SiteBinding& bound,
                const syntax::SiteCache& site) {
  if (const Value* variable = variable_of(name, env)) return variable->is(Kind::Function);
  if (!row) return false;
  const uint64_t keys = row->keys()->id();
  if (keys == bound.keys_without_name()) return false;
  if (const Value* cell = row->find(name)) return cell->is(Kind::Function);
  bound.memo.second = keys;
  site.write(bound.memo);
  return false;
}

}  // namespace

Value evaluate_call(const Call& call, const Environment& env, const RowMap* row, const syntax::SiteCache& site) {
  SiteBinding bound = bind_site(call, env.functions, site);
  const HashedName name(call.name, bound.hash());
  switch (bound.route()) {
    case SiteRoute::Full: break;
    case SiteRoute::Binding: return call_binding(call, name, env, row);
    case SiteRoute::Builtin:
      if (taken_over(name, env, row, bound, site)) return call_binding(call, name, env, row);
      [[fallthrough]];
    case SiteRoute::Entry: {
      const FunctionSpec& entry = *bound.entry();
      if (entry.row_argument) {
        if (auto rewritten = rewrite_by_bound_names(call, entry, env)) return evaluate_replacement(*rewritten, env, row);
      }
      return run_body(call, entry, env, row);
    }
  }
  return evaluate_call_to(call, env, row, false);
}

ArgumentPasses argument_passes(const Call& call, const FunctionTable& functions) {
  const FunctionSpec* found = functions.find(call.name);
  const SiteRoute route = route_of(call, found, functions);
  if (route != SiteRoute::Builtin && route != SiteRoute::Entry) return {};
  const FunctionSpec& entry = *found;
  const bool builtin = route == SiteRoute::Builtin;
  if (entry.row_argument) return {ArgumentPasses::Kind::BeforeRowArgument, *entry.row_argument, builtin};
  if (entry.implementation.is_eager()) return {ArgumentPasses::Kind::EachOnce, 0, builtin};
  // The if-then-else the parser lowers to a call.
  if (builtin && entry.name == "if" && call.args.size() == 3) return {ArgumentPasses::Kind::ConditionThenBranch, 0, true};
  return {};
}

Value evaluate_method_call(const Node::MethodCall& method, const Environment& env, const RowMap* row) {
  if (auto call = namespaced_call(method, env.functions)) return evaluate_replacement(*call, env, row);
  Value target = evaluate_node(*method.target, env, row);
  const std::string key = fmt::format("{}::{}", values::type_of(target).name(), method.name);
  const FunctionSpec* entry = env.functions.find(key);
  if (!entry) throw ExpressionError(fmt::format("No method {} on this value.", debug_quoted(method.name)), method.position);
  const EagerFn& body = eager_body(*entry, "internal error: entered unreachable code: a method is always built as an eager Impl");
  ArgumentBuffer buffer;
  buffer.values().push_back(std::move(target));
  return call_eager(body, method.args, env, row, buffer);
}

Value evaluate_struct_literal(const Node::StructLiteral& literal, const Environment& env, const RowMap* row) {
  const std::string& name = literal.type_name;
  const FunctionSpec* entry = env.functions.find(name);
  if (!entry) throw ExpressionError(fmt::format("Unknown struct type {}.", debug_quoted(name)), literal.position);
  const auto* shape = entry->shape ? entry->shape->get<TypeShape::Struct>() : nullptr;
  if (!shape) throw ExpressionError(fmt::format("{} is not a struct type.", debug_quoted(name)), literal.position);

  values::StructValue result{entry->name, {}};
  result.fields.reserve(shape->fields.size());
  // Most literals write every field once, in declared order: their values
  // go straight into the struct.
  // A field's value that holds an array knowing no element type of its own
  // takes the field's declared type there.
  if (in_declared_order(literal, *shape)) {
    for (size_t i = 0; i < literal.fields.size(); ++i) {
      const auto& written = literal.fields[i];
      result.fields.emplace_back(written.first,
                                 values::settled_into(evaluate_node(*written.second, env, row), shape->fields[i].second));
    }
    return Value::struct_value(std::move(result));
  }

  // Written order; a field written twice keeps its last value.
  std::vector<std::pair<const std::string*, Value>> given;
  for (const auto& written : literal.fields) {
    const std::string& field = written.first;
    Value value = evaluate_node(*written.second, env, row);
    auto same = std::find_if(given.begin(), given.end(), [&](const auto& g) { return *g.first == field; });
    if (same != given.end())
      same->second = std::move(value);
    else
      given.emplace_back(&field, std::move(value));
  }
  for (const auto& declared : shape->fields) {
    const std::string& field = declared.first;
    auto written = std::find_if(given.begin(), given.end(), [&](const auto& g) { return *g.first == field; });
    if (written != given.end()) {
      result.fields.emplace_back(field, values::settled_into(std::move(written->second), declared.second));
      continue;
    }
    auto fallback = std::find_if(entry->field_defaults.begin(), entry->field_defaults.end(),
                                 [&](const auto& d) { return d.first == field; });
    if (fallback == entry->field_defaults.end()) {
      throw ExpressionError(fmt::format("{}{{...}} is missing field {}.", name, debug_quoted(field)),
                            literal.position);
    }
    const auto& left = entry->field_defaults_left_to_run;
    if (std::find(left.begin(), left.end(), field) != left.end()) [[unlikely]]
      RunBudget::stop_here();
    result.fields.emplace_back(field, fallback->second);
  }
  return Value::struct_value(std::move(result));
}

}  // namespace zelk::eval
