// min and max over numbers, dates, times, date-times, texts, quantities and
// fractions. Calendar durations are refused: 1mo has no single ordering
// against 30d.
#include "engine/functions/aggregates/minmax.h"

#include <fmt/format.h>

#include "engine/functions/aggregates/aggregate_values.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

using syntax::Call;

namespace {

// Picks one of the given values by comparing each with the best so far, and gives back that value,
// not a computed one. min_max_result settles the type from the argument types; min_max_of does the
// work on the values: it leaves out blanks, runs a selector, and turns a chosen int into a decimal
// if decimals are present. min and max share all of this and differ in the selector. The selectors
// return pointers into the list they are given, so the list must live until the result is copied.
bool displays_any(const Type& t, std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts)
    if (t.to_string() == text) return true;
  return false;
}

}  // namespace

const Value* select_min(std::span<const Value> values) {
  if (values.empty()) return nullptr;
  const Value* choice = &values.front();
  for (size_t i = 1; i < values.size(); ++i) {
    values::poll_element(i);
    // Only a strictly smaller value replaces the choice: in 3, 1, 1 the second value is chosen and
    // the third, being equal, does not displace it.
    if (compare_values(*choice, values[i]) == std::partial_ordering::greater) choice = &values[i];
  }
  return choice;
}

const Value* select_max(std::span<const Value> values) {
  if (values.empty()) return nullptr;
  const Value* choice = &values.front();
  for (size_t i = 1; i < values.size(); ++i) {
    values::poll_element(i);
    // Not greater covers less, equal and unordered alike, so in 2, 5, 5 the choice ends on the
    // last 5.
    if (compare_values(*choice, values[i]) != std::partial_ordering::greater) choice = &values[i];
  }
  return choice;
}

ResultTypeFn min_max_result(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Type {
    if (args.size() == 1 && (args[0].name() == "array" || args[0].name() == "column")) {
      const auto& fields = args[0].fields();
      // A collection without a known element type fails the test as well and ends in the error
      // below.
      if (fields && !fields->empty() &&
          displays_any(fields->front().type, {"int", "decimal", "tonnage", "percent", "date", "time", "text",
                                              "datetime", "currency", "fraction"}))
        return fields->front().type;
      throw fail(call, fmt::format("{}() over a column requires a number, date, datetime, time, currency, tonnage, "
                                   "or percent column.",
                                   name));
    }
    bool numbers = true;
    bool all_int = true;
    for (const Type& t : args) {
      numbers = numbers && displays_any(t, {"int", "decimal"});
      all_int = all_int && t.to_string() == "int";
    }
    // Mixed numbers give decimal whichever value wins, and min_max_of converts its result to keep
    // that promise.
    if (numbers) return Type::flat(all_int ? "int" : "decimal");
    if (displays_any(args[0], {"date", "time", "text", "tonnage", "percent", "datetime", "currency", "fraction"})) {
      bool same = true;
      for (const Type& t : args) same = same && t.to_string() == args[0].to_string();
      if (same) return args[0];
    }
    // The call has already been refused by now; this loop only picks the clearer message if any
    // argument is a duration.
    for (const Type& t : args) {
      if (t.to_string() == "duration") {
        throw fail(call, fmt::format("{}() does not compare calendar durations: they have no single ordering (is 1mo "
                                     "more than 30d?).",
                                     name));
      }
    }
    throw fail(call, fmt::format("{}() arguments must all have the same type.", name));
  };
}

namespace {

Value min_max_of(std::span<const Value> args, MinMaxSelector selector) {
  // Owns the filtered copy when blanks had to go, and `chosen` may point into it, so it has to
  // stay in scope until the return has copied the value.
  const NonBlankValues values(args);
  const Value* chosen = selector(values.list());
  // Null comes from an empty list, which includes arguments that were all blank.
  if (!chosen) throw ExpressionError("Cannot find min/max of empty sequence.");
  // max of 3 and 2.5 chooses the int 3 but returns it as a decimal, matching the result type. A
  // chosen decimal needs no such step.
  if (chosen->is_int()) {
    for (const Value& v : values.list())
      if (v.is_decimal()) return Value::decimal(values::Decimal::from_i64(chosen->as_int()));
  }
  return *chosen;
}

Value min_impl(std::span<Value> args) { return min_max_of(args, select_min); }
Value max_impl(std::span<Value> args) { return min_max_of(args, select_max); }

}  // namespace

EagerFn min_max_impl(MinMaxSelector selector) {
  // The selector is a plain function pointer captured by value, so the returned function depends
  // on nothing that could go out of scope.
  return [selector](std::vector<Value>& args) { return min_max_of(args, selector); };
}

void register_minmax(FunctionTable& table) {
  const auto any = std::nullopt;
  table.insert("min", share(FunctionSpec::new_pure("min", 1, any, min_max_result("min"), min_impl, FastKernel::Min)));
  table.insert("max", share(FunctionSpec::new_pure("max", 1, any, min_max_result("max"), max_impl, FastKernel::Max)));
}

}  // namespace zelk::eval
