// What happens when a user function runs: its arguments bound to its
// parameters, the nesting depth guarded, its `requires` clauses checked and
// its body evaluated in a fresh environment. The same binding and clause
// check run at check time as the precheck of calls with constant arguments.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/fast_path.h"
#include "engine/user_functions/user_function.h"

namespace zelk::eval {

// What the body of a complete user function works with; shared by all its
// calls and never changed.
struct UserFunction {
  std::string name;
  std::vector<Param> params;
  std::vector<syntax::Requirement> requirements;
  FunctionTable scope;  // the declaration's table with its type variables
  syntax::NodePtr body;
  Type result;  // as declared; a result that holds an untyped array takes it
  bool generic = false;
  // The body compiled for the fast path at the first call, shared by copies.
  std::shared_ptr<FastBody> fast = new_fast_body();
};

// The variables of one call: each parameter under its name (the `many` one
// as an array), and for a generic function "%T" holding the type bound to T.
// The arguments are moved out of `args`.
// Ints are promoted to decimal where a generic parameter's bound type, or
// the element type of a `many` parameter, asks for it.
Variables bind_arguments(const std::vector<Param>& params, std::vector<Value>& args, bool generic);

// An int taken as the plain decimal type (or an array of ints as
// array{decimal}) becomes a decimal of scale 0; anything else is unchanged.
Value promote_ints(Value value, const Type& target);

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
