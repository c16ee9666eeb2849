// User functions: one `fn` declaration turned into a function-table entry
// whose result-type function checks (and, for a generic function, infers)
// the argument types at every call, and whose body binds the arguments,
// checks the `requires` clauses and evaluates the declared body.
//
// A script's functions are built in two stages so that bodies may call any
// function of the script, themselves included: first a stub per
// declaration (`DeclareAhead`), whose body forwards through a ForwardSlot,
// then the complete specs (`Complete`), each filling its slot. Methods of
// impl blocks are built at once (`Standalone`).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/user_functions/constant_expression.h"

namespace zelk::eval {

// One declared parameter. A `many` parameter carries its element type.
struct Param {
  std::string name;
  Type type;
  std::optional<Value> default_value;
  bool variadic = false;
  // A check left the default to the run (RunBudget): default_value is a
  // blank never read.
  bool default_left_to_run = false;
  // Whether an argument may need to take the parameter's type at a call of
  // a function without type variables (values::adopt_proved_type): a type
  // with element, column or field types, or one that names a type
  // variable. A scalar there is of the type already: the check accepts
  // nothing else. A generic function's arguments all take their types.
  bool takes_type = false;

  Param(std::string name, Type type, std::optional<Value> default_value, bool variadic,
        bool default_left_to_run = false);
};

// The cell through which a stub reaches the complete FunctionSpec of its
// declaration, filled once. It holds that FunctionSpec weakly, since it
// captures a function table that holds the stub, and a strong reference
// back would keep both alive forever. The FunctionSpec itself is owned by the
// tables it is entered in, which outlive every call that reaches it.
class ForwardSlot {
 public:
  // Fills the slot unless it is filled already.
  void fill(const FunctionSpecRef& spec) {
    if (!filled_) spec_ = spec;
    filled_ = true;
  }
  // The complete spec, or null while the slot is empty (or its spec is gone).
  FunctionSpecRef get() const { return spec_.lock(); }
  bool filled() const { return filled_; }
  // Whether the slot was filled and its spec is gone since; a read of the
  // count only, cheap enough for every call of the fast path.
  bool expired() const { return filled_ && spec_.expired(); }

 private:
  std::weak_ptr<const FunctionSpec> spec_;
  bool filled_ = false;
};
using ForwardSlotRef = std::shared_ptr<ForwardSlot>;

struct ForwardMode {
  struct Standalone {};
  struct DeclareAhead {
    ForwardSlotRef slot;
    const PassFunctions* pass_functions = nullptr;  // the pass's functions, some not declared yet
  };
  struct Complete {
    FunctionSpecRef stub;  // the DeclareAhead stub, registered under the name
  };
  std::variant<Standalone, DeclareAhead, Complete> data;
};

// The entry for one declaration against the table as it stands, or the
// first declaration error (thrown). Changes nothing outside what it returns.
FunctionSpec build_function_spec_with(const syntax::FnDef& declaration, const FunctionTable& functions,
                                      const VariableTypes& variables, const ForwardMode& mode);

// Whether the expression calls `name` anywhere (closures, arms and blocks
// included), or calls a method whose name `name` ends in after "::".
bool calls_function(const syntax::Node& node, std::string_view name);

}  // namespace zelk::eval
