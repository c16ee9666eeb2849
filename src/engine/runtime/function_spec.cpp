// Constructors of function-table entries and the markers' messages.
#include "engine/runtime/function_spec.h"

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "engine/error/error.h"

namespace zelk::eval {

using values::debug_quoted;
using values::ExpressionError;

namespace {

// A marker's body: should one reach run time, it cannot be called.
EagerFn refusing_body(std::string message) {
  // The lambda isn't mutable, so the throw copies the captured text and a second call raises the
  // same message.
  return [message = std::move(message)](std::vector<Value>&) -> Value { throw ExpressionError(message); };
}

// The fields every entry has.
FunctionSpec entry(std::string name, size_t min_args, std::optional<size_t> max_args, ResultTypeFn result_type,
                   Impl implementation) {
  FunctionSpec spec;
  spec.name = std::move(name);
  spec.min_args = min_args;
  spec.max_args = max_args;
  // The callable sits behind a shared pointer to const, so copies of the spec share this one
  // instead of duplicating whatever it captured.
  spec.result_type = std::make_shared<const ResultTypeFn>(std::move(result_type));
  spec.implementation = std::move(implementation);
  return spec;
}

FunctionSpec marker(std::string name, TypeShape shape, ResultTypeFn result_type, std::string call_message) {
  FunctionSpec spec =
      entry(std::move(name), 0, 0, std::move(result_type), Impl::eager(refusing_body(std::move(call_message))));
  // Setting the shape is what tells a marker from a function: is_builtin answers false for any
  // entry that has one.
  spec.shape = std::move(shape);
  return spec;
}

// The lists given back by ended calls, ready for the next. A list grown
// past a few arguments is freed instead of kept, as is any list beyond the
// first 64 (calls nested deeper than that allocate their own).
constexpr size_t kKeptListCapacity = 16;
constexpr size_t kKeptLists = 64;
// One pool per thread, so taking and giving back need no lock.
thread_local std::vector<std::vector<Value>> t_free_lists;

}  // namespace

std::vector<Value> ArgumentBuffer::take_list() {
  if (t_free_lists.empty()) return {};
  // The move carries the list's storage out, so the caller gets an empty list with its old
  // capacity, and the pop only drops the hollow slot left behind.
  std::vector<Value> list = std::move(t_free_lists.back());
  t_free_lists.pop_back();
  return list;
}

void ArgumentBuffer::give_back(std::vector<Value>&& list) noexcept {
  // Clearing destroys the call's values at once but keeps the capacity, which the next test reads:
  // a list with room for 16 values is kept, one with room for 17 is not, however few it held.
  list.clear();
  if (list.capacity() == 0 || list.capacity() > kKeptListCapacity || t_free_lists.size() >= kKeptLists) return;
  // The pool's own list is grown before the first list is kept, so keeping
  // one never allocates.
  if (t_free_lists.capacity() < kKeptLists) {
    try {
      t_free_lists.reserve(kKeptLists);
    } catch (const std::bad_alloc&) {
      // Running out of memory here only costs the reuse: the list stays with the caller, which
      // frees it. Letting the exception out of this noexcept function would end the program.
      return;
    }
  }
  t_free_lists.push_back(std::move(list));
}

FunctionSpec FunctionSpec::new_eager(std::string name, size_t min_args, std::optional<size_t> max_args,
                                     ResultTypeFn result_type, EagerFn body) {
  return entry(std::move(name), min_args, max_args, std::move(result_type), Impl::eager(std::move(body)));
}

FunctionSpec FunctionSpec::new_pure(std::string name, size_t min_args, std::optional<size_t> max_args,
                                    ResultTypeFn result_type, PureFn body, FastKernel kernel) {
  // The eager body wraps the same function pointer that pure_body holds, the argument vector
  // converting to a span, so both routes run the same code.
  FunctionSpec spec = new_eager(std::move(name), min_args, max_args, std::move(result_type), EagerFn(body));
  spec.pure_body = body;
  spec.kernel = kernel;
  return spec;
}

FunctionSpec FunctionSpec::new_function(std::string name, size_t min_args, std::optional<size_t> max_args,
                                        ResultTypeFn result_type, AnyBody body, FastKernel kernel) {
  // The kernel is passed on for a pure body only; given with an eager or lazy one it is dropped,
  // and the entry keeps FastKernel::None.
  if (const PureFn* pure = std::get_if<PureFn>(&body))
    return new_pure(std::move(name), min_args, max_args, std::move(result_type), *pure, kernel);
  if (EagerFn* eager = std::get_if<EagerFn>(&body))
    return new_eager(std::move(name), min_args, max_args, std::move(result_type), std::move(*eager));
  return new_lazy(std::move(name), min_args, max_args, std::move(result_type), std::move(std::get<LazyFn>(body)));
}

FunctionSpec FunctionSpec::new_lazy(std::string name, size_t min_args, std::optional<size_t> max_args,
                                    ResultTypeFn result_type, LazyFn body) {
  return entry(std::move(name), min_args, max_args, std::move(result_type), Impl::lazy(std::move(body)));
}

FunctionSpec FunctionSpec::new_marker(std::string name, TypeShape shape, std::string kind_word) {
  // Formatted before the name is moved into the entry below; the lambda keeps its own copy for the
  // check-time error, which is positioned at the call.
  std::string check_message = fmt::format("{} is {}, not a function.", debug_quoted(name), kind_word);
  ResultTypeFn result = [check_message](const std::vector<Type>&, const syntax::Call& call) -> Type {
    throw ExpressionError(check_message, call.position);
  };
  return marker(std::move(name), std::move(shape), std::move(result), fmt::format("{} can't be called.", kind_word));
}

FunctionSpec FunctionSpec::new_module(std::string binding, std::string module, std::vector<std::string> members) {
  // Sorting has to come first, since unique drops only neighbouring equals: mean, max, mean
  // becomes max, mean, mean and then max, mean.
  std::stable_sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return new_marker(std::move(binding), TypeShape{TypeShape::Module{std::move(module), std::move(members)}},
                    "a module");
}

FunctionSpec FunctionSpec::new_struct(std::string name, std::vector<std::pair<std::string, Type>> fields) {
  // The doubled braces are fmt's escape for literal ones: for a struct Point the hint reads 'Point
  // { field: value, ... }'.
  std::string check_message = fmt::format(
      "{} is a struct type; build one with '{} {{ field: value, ... }}', not a call.", debug_quoted(name), name);
  ResultTypeFn result = [check_message](const std::vector<Type>&, const syntax::Call& call) -> Type {
    throw ExpressionError(check_message, call.position);
  };
  return marker(std::move(name), TypeShape{TypeShape::Struct{std::move(fields)}}, std::move(result),
                "A struct type marker can't be called.");
}

FunctionSpec FunctionSpec::new_enum(std::string name, std::vector<std::string> variants, bool error_set) {
  std::string check_message =
      fmt::format("{} is an enum type; use '{}::VARIANT', not a call.", debug_quoted(name), name);
  ResultTypeFn result = [check_message](const std::vector<Type>&, const syntax::Call& call) -> Type {
    throw ExpressionError(check_message, call.position);
  };
  // An error set differs from a plain enum only by this flag in the shape; both raise the same
  // messages.
  return marker(std::move(name), TypeShape{TypeShape::Enum{std::move(variants), error_set}}, std::move(result),
                "An enum type marker can't be called.");
}

// Callable only on a temporary or a moved spec, so calls chain on a freshly built entry before it
// is shared. A second call replaces the earlier precheck.
FunctionSpec FunctionSpec::with_precheck(PrecheckFn check) && {
  precheck = std::make_shared<const PrecheckFn>(std::move(check));
  return std::move(*this);
}

FunctionSpec FunctionSpec::with_signature(Type sig) && {
  // From here on is_builtin answers false for the entry, even when its name has no "::".
  signature = std::move(sig);
  return std::move(*this);
}

FunctionSpec FunctionSpec::with_row_argument(size_t index) && {
  // The index is stored as given, without a check against the entry's argument counts.
  row_argument = index;
  return std::move(*this);
}

bool FunctionSpec::is_builtin() const {
  // With the three optionals empty, "sum" passes and "stats::mean" fails on its name alone.
  return !signature && !generic_signature && !shape && name.find("::") == std::string::npos;
}

ResultTypeFn fixed_category(std::string type_name) {
  // Built once and captured, so each check returns a copy of it and looks at neither the arguments
  // nor the call.
  Type type = Type::flat(type_name);
  return [type](const std::vector<Type>&, const syntax::Call&) { return type; };
}

}  // namespace zelk::eval
