// The logic built-ins: conditions and boolean logic (if, and, or, not, xor),
// falling back from and turning into blank (coalesce, blank_if), error
// values (error), and numbers and dates read from text without failing the
// script (parse_int, parse_decimal, parse_date). if, and and or are lazy:
// they decide which of their argument nodes to evaluate.
#include <span>
#include <variant>

#include <fmt/format.h>

#include "engine/casts/cast_table.h"
#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

namespace {

using syntax::Call;
using values::Kind;

// A blank, an error value or any other non-boolean counts as not true here, so if, and, or and xor
// treat such a value as false instead of failing on it.
bool is_true(const Value& v) { return v.is(Kind::Bool) && v.as_bool(); }
// Compares the type's whole printed form, so only a type that prints exactly as the name passes.
bool displays(const Type& type, std::string_view name) { return type.to_string() == name; }

// Built on the first call and then handed out by reference, so the result rules share one
// instance.
const Type& boolean() {
  static const Type type = Type::flat("boolean");
  return type;
}

// --- Result rules ------------------------------------------------------------

Type if_result(const std::vector<Type>& args, const Call& call) {
  if (!displays(args[0], "boolean"))
    throw fail(call, "The first argument to if() must be a boolean condition, such as a comparison.");
  // The result is the type the two branches join to, since which branch runs is known only when
  // the condition is evaluated.
  if (auto joined = Type::join(args[1], args[2])) return *joined;
  throw fail(call, fmt::format("Both branches of if() must have the same type (got {} and {}).", args[1].to_string(),
                               args[2].to_string()));
}

// The closure owns its message, so one rule serves functions with different wordings and any
// number of arguments.
ResultTypeFn all_boolean(std::string message) {
  return [message = std::move(message)](const std::vector<Type>& args, const Call& call) {
    for (const Type& t : args)
      if (!displays(t, "boolean")) throw fail(call, message);
    return boolean();
  };
}

// The last argument is the fallback and its type is the result. With an int fallback, each earlier
// argument must fit the union of int and blank.
Type coalesce_result(const std::vector<Type>& args, const Call& call) {
  const Type& fallback = args.back();
  const Type allowed = Type::union_of({fallback, Type::flat("blank")});
  // Stops before the fallback itself. For three arguments it checks indexes 0 and 1, and a
  // mismatch at index 1 is reported as "argument 2".
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (allowed.accepts(args[i])) continue;
    const std::string which = args.size() == 2 ? "first argument" : fmt::format("argument {}", i + 1);
    throw fail(call,
               fmt::format("coalesce()'s {} must be blank, the fallback's type, or that type's optional (T?).", which));
  }
  return fallback;
}

Type blank_if_result(const std::vector<Type>& args, const Call& call) {
  // Blank is taken off the first argument's type before comparing, so an optional value is matched
  // against its plain type.
  const Type value = strip_blank(args[0]);
  if (!(args[1] == value)) {
    throw fail(call, fmt::format("blank_if()'s match must be {}, the value's type; got {}.", value.to_string(),
                                 args[1].to_string()));
  }
  // Blank is part of the result even when the value's own type excludes it, because a match turns
  // the value into blank.
  return Type::union_of({value, Type::flat("blank")});
}

Type error_result(const std::vector<Type>& args, const Call& call) {
  if (!displays(args[0], "text")) throw fail(call, "error() takes a text message.");
  return Type::flat("error");
}

ResultTypeFn parse_result(std::string name, std::string target) {
  return [name = std::move(name), target = std::move(target)](const std::vector<Type>& args, const Call& call) {
    if (!displays(args[0], "text")) throw fail(call, fmt::format("{}() takes text.", name));
    // Both outcomes of parse_impl are in the type: the parsed value, or the error value for text
    // that does not read.
    return Type::union_of({Type::flat(target), Type::flat("error")});
  };
}

// --- Bodies ------------------------------------------------------------------

Value if_impl(std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
              const RowMap* row) {
  // Only the boolean true takes the first branch; false, blank or anything
  // else takes the second.
  const bool condition = is_true(evaluate(*args[0], env, row));
  // Only the chosen node is evaluated, so a failure in the other branch never surfaces.
  return evaluate(*args[condition ? 1 : 2], env, row);
}

// and stops at the first value that is not true, or at the first true.
LazyFn and_or_impl(bool stop_at) {
  return [stop_at](std::span<const syntax::NodePtr> args, const Environment& env, EvaluateCallback evaluate,
                   const RowMap* row) {
    // For and(true, blank, x) the blank is not true, which equals a stop_at of false, so the
    // result is false and x is never evaluated.
    for (const auto& arg : args)
      if (is_true(evaluate(*arg, env, row)) == stop_at) return Value::boolean(stop_at);
    // Reached when no argument stopped the loop: and gives true because all were true, or gives
    // false because none was.
    return Value::boolean(!stop_at);
  };
}

Value not_impl(std::span<Value> args) {
  // Unlike and, or and xor, which count a non-boolean as false, this one throws.
  if (!args[0].is(Kind::Bool)) throw ExpressionError("not() requires a boolean.");
  return Value::boolean(!args[0].as_bool());
}

Value xor_impl(std::span<Value> args) {
  bool odd = false;
  // Flips on each true argument, so the result is true for an odd number of them: three trues give
  // true, two give false.
  for (const Value& v : args) odd = odd != is_true(v);
  return Value::boolean(odd);
}

Value coalesce_impl(std::span<Value> args) {
  for (Value& v : args)
    if (!v.is_blank()) return std::move(v);
  // The loop covers the fallback too, so this runs only when every argument is blank, and the
  // result is then blank.
  return std::move(args.back());
}

Value blank_if_impl(std::vector<Value>& args) {
  // Typed equality: an int and an equal decimal differ, as do quantities
  // in different units.
  if (key_equal(args[0], args[1])) return Value::blank();
  return std::move(args[0]);
}

Value error_impl(std::vector<Value>& args) {
  if (!args[0].is_text()) throw ExpressionError("error() takes a text message.");
  // The error is returned as a value rather than thrown, unlike the wrong-argument case above.
  return values::error_value(values::copy_polled(args[0].as_text()));
}

// A text that does not read as the target is no failure of the script: it
// gives an error value naming the text as written.
EagerFn parse_impl(std::string name, std::string target) {
  return [name = std::move(name), target = std::move(target)](std::vector<Value>& args) {
    if (!args[0].is_text()) throw ExpressionError(fmt::format("{}() takes text.", name));
    // The cast is looked up at each call, and a missing one throws outside the try below, so it
    // fails the call instead of becoming an error value.
    const ops::CastRule* rule = ops::find_cast("text", target);
    if (!rule) throw ExpressionError(fmt::format("{}() is unavailable.", name));
    const std::string_view text = args[0].as_text();
    const std::string_view trimmed = values::unicode::trim_white_space(text);
    try {
      // Equal sizes mean nothing was trimmed, so the argument is used as it is. Otherwise " 42 "
      // is converted from a new text "42".
      return (*rule->converter)(trimmed.size() == text.size() ? args[0] : Value::text(values::copy_polled(trimmed)));
    } catch (const ExpressionError&) {
      // Only an ExpressionError from the conversion becomes a value; other exceptions pass
      // through.
      return values::error_value(fmt::format("{} is not a valid {}", values::debug_quoted(text), target));
    }
  };
}

// The rows are filled by position, so the order of these fields must match the initializers in
// logic_rows().
struct LogicRow {
  const char* name;
  size_t min_args;
  // No value means no upper limit on the arguments.
  std::optional<size_t> max_args;
  ResultTypeFn result;
  FunctionSpec::AnyBody body;
  FastKernel kernel = FastKernel::None;
};

// Builds a fresh list on each call, which lets register_logic move the closures out of it.
std::vector<LogicRow> logic_rows() {
  const auto any = std::nullopt;
  return {
      {"coalesce", 2, any, coalesce_result, coalesce_impl, FastKernel::Coalesce},
      {"xor", 2, any, all_boolean("xor()'s arguments must be booleans."), xor_impl},
      {"blank_if", 2, 2, blank_if_result, EagerFn(blank_if_impl)},
      {"if", 3, 3, if_result, LazyFn(if_impl)},
      {"and", 2, any, all_boolean("and()'s arguments must all be boolean."), and_or_impl(false)},
      {"or", 2, any, all_boolean("or()'s arguments must all be boolean."), and_or_impl(true)},
      {"not", 1, 1, all_boolean("not() requires a boolean."), not_impl},
      {"error", 1, 1, error_result, EagerFn(error_impl)},
      {"parse_int", 1, 1, parse_result("parse_int", "int"), parse_impl("parse_int", "int")},
      {"parse_decimal", 1, 1, parse_result("parse_decimal", "decimal"), parse_impl("parse_decimal", "decimal")},
      {"parse_date", 1, 1, parse_result("parse_date", "date"), parse_impl("parse_date", "date")},
  };
}

}  // namespace

void register_logic(FunctionTable& table) {
  for (LogicRow& row : logic_rows()) {
    // The result rule and body are moved out, so a row must not be used again after this.
    table.insert(row.name, share(FunctionSpec::new_function(row.name, row.min_args, row.max_args,
                                                            std::move(row.result), std::move(row.body), row.kernel)));
  }
}

}  // namespace zelk::eval
