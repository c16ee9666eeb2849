// FunctionSpec: one entry of a function table. The same record describes the
// built-in functions, file functions, module members, user functions,
// closures and the name markers of structs, enums, error sets, modules,
// constants, type aliases and type variables.
//
// Entries are shared (FunctionSpecRef) and never change once built; the
// callables inside them are shared too, so copying a spec to change one
// field (with_precheck, with_signature) copies no callable.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/runtime/function_table.h"
#include "engine/runtime/row_map.h"
#include "engine/runtime/run_budget.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval {

using values::Type;
using values::Value;

struct Environment;
struct UserFunction;
class ForwardSlot;

// The evaluator's entry handed to lazy entries: evaluates a node in an
// environment with an optional row map; errors without a position get the
// node's position.
using EvaluateCallback = Value (*)(const syntax::Node& node, const Environment& env, const RowMap* row);

// Check time: the result type for the argument types; the call gives the
// literal arguments (column names, "asc", ...). Misuse is thrown as an
// ExpressionError.
using ResultTypeFn = std::function<Type(const std::vector<Type>& args, const syntax::Call& call)>;
// Run time: the value for the evaluated arguments. The body may move or
// change them; the evaluator clears the list afterwards and reuses it.
using EagerFn = std::function<Value(std::vector<Value>& args)>;

// The argument list of one call of an eager body, taken from a per-thread
// pool and given back cleared when the call ends, so a call allocates no list
// once the pool is warm. A body that calls back into evaluation takes
// another list, so nested calls never share one.
class ArgumentBuffer {
 public:
  ArgumentBuffer() : values_(take_list()) {}
  ~ArgumentBuffer() { give_back(std::move(values_)); }
  ArgumentBuffer(const ArgumentBuffer&) = delete;
  ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

  std::vector<Value>& values() { return values_; }

 private:
  static std::vector<Value> take_list();
  static void give_back(std::vector<Value>&& list) noexcept;

  std::vector<Value> values_;
};
// Run time: a body that depends on its evaluated arguments alone (no
// variables, no clock, no output, nothing kept of the list): the evaluator
// calls it on arguments it holds on its own stack, and the column path on
// the cells of whole columns. It may move or change the arguments.
using PureFn = Value (*)(std::span<Value> args);
// Run time: the value from the unevaluated argument nodes; the body evaluates
// them with `evaluate` when and as often as it chooses.
using LazyFn = std::function<Value(std::span<const syntax::NodePtr> args, const Environment& env,
                                   EvaluateCallback evaluate, const RowMap* row)>;
// Check time: inspects the arguments that are constants (one entry per
// argument, empty when not constant); throws to refuse the call.
using PrecheckFn = std::function<void(const std::vector<std::optional<Value>>& constants)>;

// How an entry runs.
struct Impl {
  struct Eager {
    std::shared_ptr<const EagerFn> body;
  };
  struct Lazy {
    std::shared_ptr<const LazyFn> body;
  };
  std::variant<Eager, Lazy> data;

  static Impl eager(EagerFn body) { return Impl{Eager{std::make_shared<const EagerFn>(std::move(body))}}; }
  static Impl lazy(LazyFn body) { return Impl{Lazy{std::make_shared<const LazyFn>(std::move(body))}}; }

  bool is_eager() const { return std::holds_alternative<Eager>(data); }
  bool is_lazy() const { return std::holds_alternative<Lazy>(data); }
  // The body; the impl must be of that kind.
  const EagerFn& eager_body() const { return *std::get<Eager>(data).body; }
  const LazyFn& lazy_body() const { return *std::get<Lazy>(data).body; }
};

// What a non-function name in a function table stands for.
struct TypeShape {
  struct Struct {
    std::vector<std::pair<std::string, Type>> fields;  // declaration order
  };
  struct Enum {
    std::vector<std::string> variants;  // declaration order
    bool error_set = false;
  };
  struct Module {
    std::string module;                // the module's own name, also under an alias
    std::vector<std::string> members;  // sorted, without duplicates
  };
  // A constant's value; or, when a check stopped working it out ahead of
  // the run (RunBudget), the type its expression has, which is all the
  // check then knows of it: its value (a blank) is never read.
  struct Constant {
    Value value;
    std::optional<Type> left_to_run;

    Constant() = default;
    explicit Constant(Value v) : value(std::move(v)) {}

    Type type() const { return left_to_run ? *left_to_run : values::type_of(value); }
    // The value; one left to the run stops the check that reads it.
    const Value& read() const {
      if (left_to_run) [[unlikely]]
        RunBudget::stop_here();
      return value;
    }
  };
  struct TypeAlias {
    Type type;
  };
  struct TypeVariable {
    Type type;
  };
  // The alternatives in their fixed order.
  std::variant<Struct, Enum, Module, Constant, TypeAlias, TypeVariable> data;

  template <class T>
  const T* get() const {
    return std::get_if<T>(&data);
  }
};

// The built-ins the fast path computes on unboxed operands, each by its own
// kernel. A FunctionSpec names its kernel, so a call finds it under whatever name
// it is made (a module member's alias, a bare member that shares a built-in's
// name finds none).
enum class FastKernel : uint8_t {
  None, Len, Contains, StartsWith, EndsWith, Upper, Lower, Trim, Left, Right, Mid,
  Replace, Concat, Split, At, Abs, Round, Min, Max, Coalesce, IndexOf,
};

struct FunctionSpec {
  std::string name;  // as called and shown: "sum", "stats::mean", "<closure>"
  size_t min_args = 0;
  std::optional<size_t> max_args;  // none: any number
  std::shared_ptr<const ResultTypeFn> result_type;
  Impl implementation;
  std::optional<TypeShape> shape;  // present exactly for name markers
  std::optional<Type> signature;   // a function type; lets the name be a value
  std::shared_ptr<const PrecheckFn> precheck;
  std::optional<size_t> row_argument;  // the argument evaluated once per row or element
  std::vector<std::pair<std::string, Value>> field_defaults;  // struct markers only
  // Struct markers only: the fields whose default a check left to the run
  // (RunBudget); their value in field_defaults is a blank never read.
  std::vector<std::string> field_defaults_left_to_run;
  std::optional<Type> generic_signature;  // user functions with type variables
  std::vector<std::pair<size_t, std::vector<Type>>> closure_parameters;
  // User functions: the body a complete entry runs, or the slot through
  // which a stub reaches it; the fast path calls bodies directly.
  std::shared_ptr<const UserFunction> user_function;
  std::shared_ptr<const ForwardSlot> forward;
  // Built-ins whose eager body is a PureFn: that body, also reachable as a
  // plain function.
  PureFn pure_body = nullptr;
  FastKernel kernel = FastKernel::None;  // pure built-ins only

  // An ordinary function.
  static FunctionSpec new_eager(std::string name, size_t min_args, std::optional<size_t> max_args,
                                ResultTypeFn result_type, EagerFn body);
  // An ordinary function whose body depends on its arguments alone, and the
  // fast path's kernel for it if it has one.
  static FunctionSpec new_pure(std::string name, size_t min_args, std::optional<size_t> max_args,
                               ResultTypeFn result_type, PureFn body, FastKernel kernel = FastKernel::None);
  // An entry of any kind of body, for tables of rows that mix them.
  using AnyBody = std::variant<PureFn, EagerFn, LazyFn>;
  static FunctionSpec new_function(std::string name, size_t min_args, std::optional<size_t> max_args,
                                   ResultTypeFn result_type, AnyBody body, FastKernel kernel = FastKernel::None);
  // A function that receives its argument nodes unevaluated.
  static FunctionSpec new_lazy(std::string name, size_t min_args, std::optional<size_t> max_args,
                               ResultTypeFn result_type, LazyFn body);
  // A name marker; `kind_word` ("a module", "a constant", ...) names it in
  // its messages.
  static FunctionSpec new_marker(std::string name, TypeShape shape, std::string kind_word);
  // The marker of a module bound to `binding`; the member names are sorted
  // bytewise and deduplicated.
  static FunctionSpec new_module(std::string binding, std::string module, std::vector<std::string> members);
  static FunctionSpec new_struct(std::string name, std::vector<std::pair<std::string, Type>> fields);
  static FunctionSpec new_enum(std::string name, std::vector<std::string> variants, bool error_set);

  FunctionSpec with_precheck(PrecheckFn precheck) &&;
  FunctionSpec with_signature(Type signature) &&;
  FunctionSpec with_row_argument(size_t index) &&;

  // A registry built-in or file function: no signature, no generic
  // signature, no shape and no "::" in the name.
  bool is_builtin() const;

  // The result type for these argument types (throws the entry's error).
  Type result_for(const std::vector<Type>& args, const syntax::Call& call) const { return (*result_type)(args, call); }
};

// Shares a spec.
inline FunctionSpecRef share(FunctionSpec spec) { return std::make_shared<const FunctionSpec>(std::move(spec)); }

// A result-type function that always gives the flat type of that name.
ResultTypeFn fixed_category(std::string type_name);

}  // namespace zelk::eval
