// range and range_inclusive. Integer ranges count their elements first, in
// 128 bits so that no difference overflows, and refuse an oversized range
// before allocating; the element list is then allocated once. Date ranges
// build every element from the start (start + k * step), so a monthly range
// from the 30th keeps the 30th wherever the month allows it.
#include "engine/functions/collections/range.h"

#include <fmt/format.h>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/checked.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

using syntax::Call;
using values::i128;
using values::Kind;

namespace {

// 86,400 seconds of 10^9 nanoseconds each, the step of a date range that names none.
constexpr values::i128 kNanosPerDay = values::i128(86'400) * 1'000'000'000;

// Looks at the type's name alone, not at its fields, unlike a comparison of whole types.
bool named(const Type& t, std::string_view name) { return t.name() == name; }
bool is_temporal(const Type& t) { return named(t, "date") || named(t, "datetime"); }

// The place of the stop among range()'s arguments.
size_t stop_index(size_t count) { return count == 1 ? 0 : 1; }

// Recognizes an infinite stop only where it is written as a literal, since the check has no values
// to look at. is_infinite_value is the counterpart for the running function.
bool is_infinity_literal(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  return literal && literal->value.is_decimal() && values::is_infinite(literal->value.as_decimal());
}

bool is_infinite_value(const Value& v) { return v.is_decimal() && values::is_infinite(v.as_decimal()); }

// --- Check ---------------------------------------------------------------------

Type temporal_range_result(const std::vector<Type>& args, const Call& call, std::string_view label) {
  // The count is tested first because args[1] doesn't exist when range() gets a lone date.
  if (args.size() < 2 || !(args[1] == args[0]))
    throw fail(call, fmt::format("{} from a {} needs an end of the same type.", label, args[0].to_string()));
  if (args.size() == 3 && !named(args[2], "duration"))
    throw fail(call, fmt::format("{}'s step must be a duration, such as 7d or 1mo.", label));
  return Type::array_of(args[0]);
}

bool all_named(const std::vector<Type>& args, std::string_view name) {
  for (const Type& t : args)
    if (!named(t, name)) return false;
  return true;
}

}  // namespace

// The order of the cases matters. A date or datetime start settles the form at once, chars come
// next, and an infinite stop must be recognized before the last loop, which would refuse it for
// not being an int.
Type range_result(const std::vector<Type>& args, const Call& call) {
  if (is_temporal(args[0])) return temporal_range_result(args, call, "range()");
  if (all_named(args, "char")) {
    // range() is registered for one to three arguments, so a single char or a char step gets this
    // far and is refused here.
    if (args.size() != 2) {
      throw fail(call, "range() with char arguments takes exactly a start and a stop (e.g. 'a'..'d'), not a step.");
    }
    return Type::array_of(Type::flat("char"));
  }
  const size_t stop = stop_index(args.size());
  if (is_infinity_literal(*call.args[stop])) {
    for (size_t i = 0; i < args.size(); ++i) {
      if (i != stop && !named(args[i], "int")) throw fail(call, fmt::format("range()'s argument {} must be an int.", i + 1));
    }
    // An endless range can't be held as an array, so its type is lazy, as lazy_range returns.
    return Type::lazy_of(Type::flat("int"));
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!named(args[i], "int")) {
      throw fail(call, fmt::format("range()'s argument {} must be an int (or, for a two-argument char range like "
                                   "'a'..'d', a char), got {}.",
                                   i + 1, args[i].to_string()));
    }
  }
  return Type::array_of(Type::flat("int"));
}

// Registered with exactly two arguments, so the step test in temporal_range_result never applies
// here.
Type range_inclusive_result(const std::vector<Type>& args, const Call& call) {
  if (is_temporal(args[0])) return temporal_range_result(args, call, "'..='");
  if (all_named(args, "char")) return Type::array_of(Type::flat("char"));
  for (size_t i = 0; i < args.size(); ++i) {
    if (!named(args[i], "int")) {
      throw fail(call,
                 fmt::format("'..='s argument {} must be an int or a char, got {}.", i + 1, args[i].to_string()));
    }
  }
  return Type::array_of(Type::flat("int"));
}

namespace {

// --- Bodies --------------------------------------------------------------------

Value integer_range(int64_t start, int64_t step, i128 count) {
  // Under a budget a range past it is refused before it is allocated.
  RunBudget::refuse_ahead(static_cast<uint64_t>(RunBudget::cell_bytes(static_cast<uint64_t>(count))));
  std::vector<Value> elements;
  // start + k * step stays between start and stop for every element.
  // The count is within the range limit, so it fits a size_t. The step is
  // added unsigned, so the one past the last element wraps harmlessly.
  uint64_t v = static_cast<uint64_t>(start);
  values::fill_polled(elements, static_cast<size_t>(count), [&](size_t) {
    const Value element = Value::integer(static_cast<int64_t>(v));
    // A negative step works too, because unsigned addition wraps modulo 2^64: from 5, adding -2
    // gives 3, then 1.
    v += static_cast<uint64_t>(step);
    return element;
  });
  return Value::array(values::Array{std::move(elements), Type::flat("int")});
}

// A count is never negative and may pass the 64-bit range (-2^63..=2^63-1
// has 2^64 elements).
[[noreturn]] void too_many(std::string_view label, i128 count) {
  throw ExpressionError(fmt::format("{} would produce {} elements; the limit is {}.", label,
                                    values::count_digits(static_cast<unsigned __int128>(count)), kMaxRangeElements));
}

// Turns both forms into one half-open range. From 'a' (97) to 'd' (100), the exclusive form ends
// at 100 and gives three characters, the inclusive one ends at 101 and gives four.
Value char_range(uint32_t start, uint32_t stop, bool inclusive) {
  const uint32_t end = inclusive ? stop + 1 : stop;  // one past the last
  std::vector<Value> elements;
  // A start at or past the end gives an empty array. The test also keeps the unsigned end - start
  // from wrapping to a huge size.
  if (start < end) {
    RunBudget::refuse_ahead(static_cast<uint64_t>(RunBudget::cell_bytes(end - start)));
    elements.reserve(end - start);
  }
  for (uint32_t c = start; c < end; ++c) {
    // Two valid ends can still have the surrogates U+D800 to U+DFFF between them; such a range
    // fails as a whole rather than skipping them.
    if (!values::unicode::is_scalar_value(c))
      throw ExpressionError(fmt::format("U+{:04X} isn't a valid character; range() can't include it.", c));
    elements.push_back(Value::character(values::Char{c}));
  }
  return Value::array(values::Array{std::move(elements), Type::flat("char")});
}

// The k-th step from the start: k times the step's months and nanoseconds.
values::Duration steps(const values::Duration& step, int64_t k) {
  // Months and nanoseconds are scaled separately, as neither converts to the other: a step of 1mo
  // 2d with k = 3 gives 3mo 6d. Overflow in either part is an error.
  values::Duration d;
  if (__builtin_mul_overflow(step.months, k, &d.months) || __builtin_mul_overflow(step.nanos, i128(k), &d.nanos))
    throw ExpressionError::overflow();
  return d;
}

Value temporal_range(const std::vector<Value>& args, bool inclusive) {
  values::Duration step{0, kNanosPerDay, std::nullopt};
  if (args.size() == 3 && args[2].is(Kind::Duration)) step = args[2].as_duration();
  // No part may be negative and at least one must be positive. A zero step would repeat the start,
  // and a backward one would move away from a later stop, so neither would reach the end of the
  // loop below by passing the stop.
  if (step.months < 0 || step.nanos < 0 || (step.months == 0 && step.nanos == 0)) {
    throw ExpressionError::with_category("A date range's step must move forward, like 1d or 1mo.",
                                         values::ErrorCategory::Value);
  }
  const Value& start = args[0];
  const Value& stop = args[1];
  const bool dates = start.is(Kind::Date);
  std::vector<Value> elements;
  // The elements aren't counted ahead, as they are for ints, so the stop, the element limit and
  // the budget are all tested as the list grows.
  for (int64_t k = 0;; ++k) {
    values::poll_element(static_cast<size_t>(k));
    const values::Duration offset = steps(step, k);
    Value element = dates ? Value::date(ops::add_duration_to_date(start.as_date(), offset))
                          : Value::datetime(ops::add_duration_to_datetime(start.as_datetime(), offset));
    const std::partial_ordering order = compare_values(element, stop);
    // An unordered result ends the range as well; otherwise it would match neither test and the
    // loop would run on toward the limit.
    if (order == std::partial_ordering::unordered || order == std::partial_ordering::greater) break;
    // An element that lands exactly on the stop belongs to the inclusive form only: daily from the
    // 1st to the 3rd gives two dates with range() and three with '..='.
    if (order == std::partial_ordering::equivalent && !inclusive) break;
    // Placed after the stop tests, so a range of exactly kMaxRangeElements passes and only one
    // more element that really belongs to it is refused.
    if (k == kMaxRangeElements)
      throw ExpressionError(fmt::format("The date range would produce more than {} elements.", kMaxRangeElements));
    RunBudget::refuse_growth(inclusive ? "'..='" : "range()", elements);
    elements.push_back(std::move(element));
  }
  // The type comes from the start, not from an element, so an empty range is typed too.
  return Value::array(values::Array{std::move(elements), values::type_of(start)});
}

// Collects the arguments other than the stop in order, so the first is the start and the second
// the step. An infinite stop alone gives start 0 and step 1; 5, infinity, 2 gives start 5 and step
// 2.
Value lazy_range(const std::vector<Value>& args, size_t stop) {
  std::vector<int64_t> others;
  for (size_t i = 0; i < args.size(); ++i)
    if (i != stop) others.push_back(args[i].as_int());
  const int64_t start = others.empty() ? 0 : others[0];
  const int64_t step = others.size() < 2 ? 1 : others[1];
  // range_impl branches here before its own zero-step test, so the test is needed again.
  if (step == 0) throw ExpressionError("range()'s step cannot be 0.");
  return Value::lazy(values::LazySequence{start, step, std::nullopt, Type::flat("int"), {}});
}

}  // namespace

namespace {

// The element count of an int range; the caller has refused a zero step.
i128 int_range_count(int64_t start, int64_t stop, int64_t step) {
  // Swapping the ends for a negative step lets one formula serve both directions. For range(10, 0,
  // -3), low is 0, high 10 and magnitude 3, so (10 + 3 - 1) / 3 = 4 elements: 10, 7, 4, 1.
  const i128 low = step > 0 ? start : stop;
  const i128 high = step > 0 ? stop : start;
  // Widened before it is negated, because -2^63 has no positive twin in 64 bits.
  const i128 magnitude = step > 0 ? i128(step) : -i128(step);
  return high > low ? (high - low + magnitude - 1) / magnitude : 0;
}

}  // namespace

Value range_impl(std::vector<Value>& args) {
  if (args[0].is(Kind::Date) || args[0].is(Kind::DateTime)) return temporal_range(args, false);
  if (args.size() == 2 && args[0].is(Kind::Char) && args[1].is(Kind::Char))
    return char_range(args[0].as_char().codepoint, args[1].as_char().codepoint, false);
  const size_t stop_at = stop_index(args.size());
  // Must come before the stop is read with as_int below, since an infinite stop is a decimal.
  if (is_infinite_value(args[stop_at])) return lazy_range(args, stop_at);

  const int64_t start = args.size() == 1 ? 0 : args[0].as_int();
  const int64_t stop = args[stop_at].as_int();
  const int64_t step = args.size() == 3 ? args[2].as_int() : 1;
  if (step == 0) throw ExpressionError("range()'s step cannot be 0.");
  const i128 count = int_range_count(start, stop, step);
  // integer_range relies on this limit when it narrows the count to size_t.
  if (count > kMaxRangeElements) too_many("range()", count);
  return integer_range(start, step, count);
}

// Describes an int range by start, step and count without building its elements, with the same
// defaults as range_impl. An empty result covers both arguments of other kinds and int ranges that
// range_impl refuses with an error, so a caller can't tell the two apart from it.
std::optional<IntRange> int_range_of(const std::vector<Value>& args) {
  if (args.empty() || args.size() > 3) return std::nullopt;
  for (const Value& arg : args)
    if (!arg.is_int()) return std::nullopt;
  const size_t stop_at = stop_index(args.size());
  const int64_t start = args.size() == 1 ? 0 : args[0].as_int();
  const int64_t step = args.size() == 3 ? args[2].as_int() : 1;
  // Needed before int_range_count, which divides by the step's magnitude.
  if (step == 0) return std::nullopt;
  const i128 count = int_range_count(start, args[stop_at].as_int(), step);
  if (count > kMaxRangeElements) return std::nullopt;
  return IntRange{start, step, static_cast<size_t>(count)};
}

Value range_inclusive_impl(std::vector<Value>& args) {
  if (args[0].is(Kind::Date) || args[0].is(Kind::DateTime)) return temporal_range(args, true);
  if (args[0].is(Kind::Char) && args[1].is(Kind::Char))
    return char_range(args[0].as_char().codepoint, args[1].as_char().codepoint, true);
  const int64_t start = args[0].as_int();
  const int64_t stop = args[1].as_int();
  // Widening the stop first keeps the difference and the added 1 in 128 bits. 3..=5 gives 3
  // elements; 5..=3 gives none, as this form only counts upward.
  const i128 count = stop >= start ? i128(stop) - start + 1 : 0;
  if (count > kMaxRangeElements) too_many("'..='", count);
  return integer_range(start, 1, count);
}

}  // namespace zelk::eval
