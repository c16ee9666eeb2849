// What happens when a user function runs: its arguments bound to its
// parameters, the nesting depth guarded, its `requires` clauses checked and
// its body evaluated in a fresh environment. The same binding and clause
// check run at check time as the precheck of calls with constant arguments.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/generics/generics.h"
#include "engine/runtime/fast_path.h"
#include "engine/user_functions/user_function.h"

namespace zelk::eval {

// What a call hands over to the one read of it in the body
// (HandedVariables), worked out at the first call the evaluator makes and
// read, once `known`, by every later one: the parameters read at most once
// whichever way the body runs, of a type that may hold a shared payload, as
// bits (parameter i: bit i); and, of a struct parameter its body reads only
// through its fields, each field so read at most once.
struct HandedParams {
  struct Field {
    size_t param;
    std::string name;  // lower case
  };
  std::atomic<bool> known{false};
  uint64_t params = 0;
  std::vector<Field> fields;
  std::mutex working;  // held by the call that works them out
};

// What the body of a complete user function works with; shared by all its
// calls and never changed.
struct UserFunction {
  std::string name;
  std::vector<Param> params;
  std::vector<syntax::Requirement> requirements;
  FunctionTable scope;  // the declaration's table with its type variables
  syntax::NodePtr body;
  Type result;  // as declared; the result value takes it
  bool generic = false;
  // Whether a result may need to take the declared type: one with element,
  // column or field types, or a type variable.
  bool result_takes_type = false;
  // The body compiled for the fast path at the first call, shared by copies.
  std::shared_ptr<FastBody> fast = new_fast_body();
  std::shared_ptr<HandedParams> handed = std::make_shared<HandedParams>();
};

// A generic function's declared types with its type variables bound as the
// check of a call bound them: worked out once for every call with the same
// bindings (a call in a loop), so that a call neither substitutes a type nor
// names a variable of its own.
struct BoundTypes {
  TypeBindings bindings;
  // Each parameter's declared type, bound (a `many` one's: its element
  // type), in declaration order.
  std::vector<Type> params;
  // Whether an argument may change on taking its parameter's bound type: a
  // type with element, column or field types, or a decimal one. A scalar of
  // any other type is of it already: the check accepts nothing else.
  std::vector<char> params_adopt;
  Type result;
  // "%T" and the type bound to T, for each bound variable.
  std::vector<std::pair<std::string, Value>> variables;
};
BoundTypes bound_types(const UserFunction& function, TypeBindings bindings);

// The variables of one call: each parameter under its name (the `many` one
// as an array), and for a generic function "%T" holding the type bound to T.
// The arguments are moved out of `args`.
// A generic function's type variables are bound as `proved` says, what the
// check of the call bound them to; without it (a call the check did not
// see, such as one of a function value) they are unified from the types of
// the argument values. Each argument then takes its parameter's type, the
// type variables bound (values::adopt_proved_type): a table's columns in the
// order the type names them, ints as decimals where it has decimals, element
// and column types widened to its own. The bindings unified from the
// values are left in `bound` when given (`proved` is left as it is).
Variables bind_arguments(const std::vector<Param>& params, std::vector<Value>& args, bool generic,
                         const BoundTypes* proved = nullptr, TypeBindings* bound = nullptr);

// A call of the function on these arguments, its type variables bound as
// `proved` says where it is given (see bind_arguments). Its result takes the
// declared result type, the type variables bound, as its arguments take
// their parameters'.
Value call_user_function(const UserFunction& function, std::vector<Value>& args, const BoundTypes* proved);

// A value holding an array that knows no element type of its own (a map
// over nothing) given the declared type's there, as a parameter or result
// takes it; a declared type with a type variable has none to give.
Value settled_to_declared(Value value, const Type& declared);

// The message of the first `requires` clause that does not hold, or none;
// an error raised by a clause is thrown.
std::optional<std::string> failed_requirement(std::string_view name,
                                              const std::vector<syntax::Requirement>& requirements,
                                              const std::vector<Param>& params, const std::vector<Value>& values,
                                              const Environment& env);

// One active user-function call on this thread's call stack: pushes the
// name, or throws the RecursionLimit error when the stack is full; pops on
// every way out.
class CallDepth {
 public:
  explicit CallDepth(const std::string& name);
  ~CallDepth();
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;
};

// The names of the active user-function calls on this thread, outermost first.
const std::vector<std::string>& active_calls();

// The bodies and the precheck of an entry.
EagerFn call_body(std::shared_ptr<const UserFunction> function);
PrecheckFn requirement_precheck(std::shared_ptr<const UserFunction> function);
EagerFn stub_body(std::string name, ForwardSlotRef slot);

}  // namespace zelk::eval
