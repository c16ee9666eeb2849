// The random module's member table, checks and bodies. Every body makes
// all its checks before its first draw, so a refused call leaves the
// generator where it was.
#include <fmt/format.h>

#include <optional>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/stdlib/random/generator.h"
#include "engine/stdlib/random/random.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::random {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

using Types = std::vector<Type>;

// The type sampled() gives its result array, read from the collection itself and not from its
// elements. A value that is neither array nor column yields a default Type.
Type element_type_of(const Value& v) {
  if (v.is(values::Kind::Array)) return v.as_array().element_type;
  if (v.is(values::Kind::Column)) return v.as_column().element_type;
  return Type();
}

// "random: {} must be 0 to {}, got {}."
int64_t counted(const Value& v, std::string_view quantity) {
  // The bound on both sides is what lets callers cast the result to size_t; 0 passes.
  const int64_t n = int_of(v);
  if (n < 0 || n > kMaxRandomValues)
    throw_error(ErrorCategory::Value,
                fmt::format("random: {} must be 0 to {}, got {}.", quantity, kMaxRandomValues, n));
  return n;
}

// Shared by decimal and integer ranges; int_range converts its bounds to Decimal just for this
// message.
[[noreturn]] void low_above_high(const Decimal& lo, const Decimal& hi) {
  throw_error(ErrorCategory::Value,
              fmt::format("random: the low bound {} is above the high bound {}.", lo.to_string(), hi.to_string()));
}

// The decimal bounds of a draw; the default range 0 to 1 when none is given.
DecimalRange decimal_range(const std::vector<Value>& args, size_t first) {
  // One size test covers both bounds: the checks admit two bounds or none, so args[first + 1]
  // exists whenever args[first] does. For rand_array, first is 1: three arguments read args[1] and
  // args[2], a single one gives 0 to 1.
  const Decimal lo = args.size() > first ? decimal_of(args[first]) : Decimal::zero();
  const Decimal hi = args.size() > first ? decimal_of(args[first + 1]) : Decimal::one();
  if (lo > hi) low_above_high(lo, hi);
  // Construction computes the width, so an overflowing range is refused here, ahead of the
  // caller's first draw.
  return DecimalRange(lo, hi);
}

std::pair<int64_t, int64_t> int_range(const Value& lo_value, const Value& hi_value) {
  const int64_t lo = int_of(lo_value);
  const int64_t hi = int_of(hi_value);
  // randint() relies on this order. With lo = 5 and hi = 3 its unsigned span would wrap to 2^64 -
  // 1 and draws would land far outside the bounds. Equal bounds pass and give a span of 1.
  if (lo > hi) low_above_high(Decimal::from_i64(lo), Decimal::from_i64(hi));
  return {lo, hi};
}

// rows and cols, 0 read as 1, and at most the value limit together.
std::pair<size_t, size_t> matrix_shape(const std::vector<Value>& args) {
  // counted() sees the raw value first, so a negative count is refused and not raised to 1. Counts
  // of 0 and 3 make a 1 × 3 matrix.
  const int64_t rows = std::max<int64_t>(counted(args[0], "rows"), 1);
  const int64_t cols = std::max<int64_t>(counted(args[1], "cols"), 1);
  return {static_cast<size_t>(rows), static_cast<size_t>(cols)};
}

// Limits the product, which matrix_shape() leaves open: each dimension may pass counted() while
// the two together exceed the limit. Has to run before matrix() reserves any row.
void check_cells(std::pair<size_t, size_t> shape, std::string_view maker) {
  // Each dimension is at most the limit, so the product fits.
  if (static_cast<int64_t>(shape.first * shape.second) > kMaxRandomValues)
    throw_error(ErrorCategory::Value,
                fmt::format("random: a matrix can hold at most {} values.", kMaxRandomValues));
  eval::RunBudget::refuse_oversized(maker, eval::RunBudget::cell_bytes(shape.first * shape.second));
}

// rows × cols draws, row by row.
template <class Draw>
std::vector<std::vector<Value>> matrix(std::pair<size_t, size_t> shape, Draw draw) {
  std::vector<std::vector<Value>> rows(shape.first);
  // Counts cells across all rows, so the polling index keeps rising; the column index would
  // restart at 0 on each row and stay 0 in a one-column matrix.
  size_t drawn = 0;
  for (auto& row : rows) {
    row.reserve(shape.second);
    for (size_t c = 0; c < shape.second; ++c) {
      values::poll_element(drawn++);
      row.push_back(draw());
    }
  }
  return rows;
}

// Checks.
std::optional<Type> rand_check(const Types& args) {
  // A lone bound is refused here, since the counts in kRows let one argument through. Two int
  // bounds still give a decimal.
  if (args.empty() || (args.size() == 2 && math::is_number(args[0]) && math::is_number(args[1])))
    return Type::flat("decimal");
  return std::nullopt;
}

std::optional<Type> randint_check(const Types& args) {
  // Indexing without a size test rests on the argument counts in this member's row of kRows.
  return is_int(args[0]) && is_int(args[1]) ? std::optional(Type::flat("int")) : std::nullopt;
}

std::optional<Type> choose_check(const Types& args) { return element_of(args[0]); }

std::optional<Type> sample_check(const Types& args) {
  std::optional<Type> element = element_of(args[0]);
  if (!element || !is_int(args[1])) return std::nullopt;
  // An array results even when the argument is a column.
  return Type::array_of(*element);
}

std::optional<Type> shuffle_check(const Types& args) {
  std::optional<Type> element = element_of(args[0]);
  return element ? std::optional(Type::array_of(*element)) : std::nullopt;
}

// The shape arguments all ints, and either no bounds or two number bounds.
bool shaped_with_bounds(const Types& args, size_t shape) {
  for (size_t i = 0; i < shape; ++i)
    if (!is_int(args[i])) return false;
  if (args.size() == shape) return true;
  // Exactly two more arguments, never one: rand_matrix with three arguments fails here, which
  // keeps the pairing decimal_range() depends on.
  return args.size() == shape + 2 && math::is_number(args[shape]) && math::is_number(args[shape + 1]);
}

bool all_ints(const Types& args) {
  return std::all_of(args.begin(), args.end(), [](const Type& t) { return is_int(t); });
}

std::optional<Type> rand_array_check(const Types& args) {
  return shaped_with_bounds(args, 1) ? std::optional(Type::array_of(Type::flat("decimal"))) : std::nullopt;
}

std::optional<Type> randint_array_check(const Types& args) {
  // Length and bounds are all required ints, so one test covers the three of them.
  return all_ints(args) ? std::optional(Type::array_of(Type::flat("int"))) : std::nullopt;
}

std::optional<Type> rand_matrix_check(const Types& args) {
  return shaped_with_bounds(args, 2) ? std::optional(Type::matrix_of(Type::flat("decimal"))) : std::nullopt;
}

std::optional<Type> randint_matrix_check(const Types& args) {
  return all_ints(args) ? std::optional(Type::matrix_of(Type::flat("int"))) : std::nullopt;
}

// Bodies.
Value rand_body(std::vector<Value>& args) {
  // Returns the raw 18-place draw, trailing zeros included, whereas explicit bounds of 0 and 1 go
  // through draw(), which normalises.
  if (args.empty()) return Value::decimal(unit());
  return Value::decimal(decimal_range(args, 0).draw());
}

Value randint_body(std::vector<Value>& args) {
  const auto [lo, hi] = int_range(args[0], args[1]);
  return Value::integer(randint(lo, hi));
}

Value choose_body(std::vector<Value>& args) {
  const std::vector<Value>& values = elements_of(args[0]);
  // Without this test an empty collection would ask for randint(0, -1), whose span wraps to 0 and
  // means the full 64-bit range, giving a wild index.
  if (values.empty()) throw_error(ErrorCategory::Value, "random::choose from an empty collection.");
  return values[static_cast<size_t>(randint(0, static_cast<int64_t>(values.size()) - 1))];
}

Value sample_body(std::vector<Value>& args) {
  const std::vector<Value>& values = elements_of(args[0]);
  const int64_t n = counted(args[1], "the sample size");
  // sampled() needs n to be at most the number of values, as it swaps within positions 0 to n - 1.
  // Different means different positions: equal values in the collection can both be drawn.
  if (static_cast<size_t>(n) > values.size())
    throw_error(ErrorCategory::Value,
                fmt::format("random::sample can't take {} different elements from {}.", n, values.size()));
  return sampled(values, static_cast<size_t>(n), element_type_of(args[0]));
}

Value shuffle_body(std::vector<Value>& args) {
  const std::vector<Value>& values = elements_of(args[0]);
  // Taking every element turns the partial shuffle into a full one. Five values use five bounded
  // draws, the last of which can only pick its own position.
  return sampled(values, values.size(), element_type_of(args[0]));
}

Value rand_array_body(std::vector<Value>& args) {
  const auto n = static_cast<size_t>(counted(args[0], "the length"));
  // Built once and reused for each draw. Bad bounds are refused even when n is 0.
  const DecimalRange range = decimal_range(args, 1);
  eval::RunBudget::refuse_oversized("random::rand_array", eval::RunBudget::cell_bytes(n));
  std::vector<Value> draws;
  // The lock is taken per draw, not for the whole array, so draws on other threads may fall
  // between these.
  values::fill_polled(draws, n, [&](size_t) { return Value::decimal(range.draw()); });
  return Value::array(values::Array::make(std::move(draws), Type::flat("decimal")));
}

Value randint_array_body(std::vector<Value>& args) {
  const auto n = static_cast<size_t>(counted(args[0], "the length"));
  const auto [lo, hi] = int_range(args[1], args[2]);
  eval::RunBudget::refuse_oversized("random::randint_array", eval::RunBudget::cell_bytes(n));
  std::vector<int64_t> draws;
  // The bounds are copied under new names because lo and hi are structured bindings.
  values::fill_polled(draws, n, [&, low = lo, high = hi](size_t) { return randint(low, high); });
  return math::int_array(draws);
}

Value rand_matrix_body(std::vector<Value>& args) {
  const auto shape = matrix_shape(args);
  const DecimalRange range = decimal_range(args, 2);
  // Comes after the bounds, so a call wrong in both ways reports its bounds.
  check_cells(shape, "random::rand_matrix");
  return Value::matrix(
      values::Matrix::make(Type::flat("decimal"), matrix(shape, [&] { return Value::decimal(range.draw()); })));
}

Value randint_matrix_body(std::vector<Value>& args) {
  const auto shape = matrix_shape(args);
  // A lambda may not capture a structured binding in every compiler we build with.
  const auto bounds = int_range(args[2], args[3]);
  check_cells(shape, "random::randint_matrix");
  return Value::matrix(values::Matrix::make(
      Type::flat("int"), matrix(shape, [&] { return Value::integer(randint(bounds.first, bounds.second)); })));
}

// Each row pairs a check with the body that trusts it, so the two must change together. The counts
// alone are not enough where bounds are optional: rand with 1 argument, rand_array with 2 and
// rand_matrix with 3 fit their counts and are refused by their checks.
constexpr MemberRow kRows[] = {
    {"rand", 0, 2, "() or (lo: number, hi: number)", rand_check, rand_body},
    {"randint", 2, 2, "(lo: int, hi: int)", randint_check, randint_body},
    {"choose", 1, 1, "(values: array or column)", choose_check, choose_body},
    {"sample", 2, 2, "(values: array or column, n: int)", sample_check, sample_body},
    {"shuffle", 1, 1, "(values: array or column)", shuffle_check, shuffle_body},
    {"rand_array", 1, 3, "(n: int[, lo: number, hi: number])", rand_array_check, rand_array_body},
    {"randint_array", 3, 3, "(n: int, lo: int, hi: int)", randint_array_check, randint_array_body},
    {"rand_matrix", 2, 4, "(rows: int, cols: int[, lo: number, hi: number])", rand_matrix_check, rand_matrix_body},
    {"randint_matrix", 4, 4, "(rows: int, cols: int, lo: int, hi: int)", randint_matrix_check, randint_matrix_body},
};

}  // namespace

Members members() { return checked_members("random", SpecName::Qualified, kRows); }

}  // namespace zelk::stdlib::random
