// The ratio members (simplify_ratio, ratio_text, parse_ratio, shares),
// built by one builder, and approximate: the closest fraction whose
// denominator stays within a bound, by continued fractions.
#include <fmt/format.h>

#include <numeric>

#include "engine/error/error.h"
#include "engine/stdlib/math/decimal_steps.h"
#include "engine/stdlib/math/members.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/stdlib/work.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::math {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Fraction;
using values::i128;
using values::throw_error;
using values::Type;
using values::u128;
using values::Value;

namespace {

uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }

// The elements of an array{int} or column{int}; a blank cell reads as 0.
std::vector<int64_t> parts_of(const Value& list) {
  std::vector<int64_t> parts;
  parts.reserve(elements_of(list).size());
  for (const Value& v : elements_of(list)) {
    values::poll_element(parts.size());
    parts.push_back(int_of(v));
  }
  return parts;
}

Value simplify_ratio(const Value& list) {
  std::vector<int64_t> parts = parts_of(list);
  uint64_t g = 0;
  for (int64_t p : parts) g = std::gcd(g, magnitude(p));
  if (g != 0) {
    for (int64_t& p : parts) {
      // The quotient of -2^63 by 1 is the one that does not fit as a
      // positive number; the unsigned negation brings it back.
      const uint64_t q = magnitude(p) / g;
      p = p < 0 ? static_cast<int64_t>(uint64_t(0) - q) : static_cast<int64_t>(q);
    }
  }
  return int_array(parts);
}

Value ratio_text(const Value& list) {
  const std::vector<int64_t> parts = parts_of(list);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    values::poll_element(i);
    if (i > 0) out += ':';
    fmt::format_to(std::back_inserter(out), "{}", parts[i]);
  }
  return Value::text(std::move(out));
}

// An optional sign and one or more ASCII digits, within the 64-bit range.
std::optional<int64_t> ratio_part(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t n = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (limit - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return negative ? static_cast<int64_t>(uint64_t(0) - n) : static_cast<int64_t>(n);
}

// Not a ratio gives an error value, not an error, so a script can test it.
Value parse_ratio(const Value& text_value) {
  const std::string_view text = text_value.as_text();
  std::vector<int64_t> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    const std::optional<int64_t> part =
        ratio_part(values::unicode::trim_white_space(text.substr(start, colon - start)));
    if (!part) break;
    values::poll_element(parts.size());
    parts.push_back(*part);
    if (colon == std::string_view::npos) {
      if (parts.size() >= 2) return int_array(parts);
      break;
    }
    start = colon + 1;
  }
  return values::error_value(values::debug_quoted(text) + " is not a ratio like \"16:9\"");
}

Value shares(const Value& list) {
  const std::vector<Value>& values = elements_of(list);
  Decimal sum;
  for (const Value& v : values) sum = steps::add(sum, decimal_of(v));
  if (sum.is_zero()) throw_error(ErrorCategory::Value, "shares() needs values that don't add up to 0.");
  std::vector<Value> percents;
  percents.reserve(values.size());
  for (const Value& v : values) {
    // A division a value, after the sum's pass (work.h).
    charge_work(1);
    percents.push_back(
        Value::quantity(values::Quantity::make(steps::div(decimal_of(v), sum), values::Unit::percent())));
  }
  return Value::array(values::Array::make(std::move(percents), Type::flat("percent")));
}

bool is_int_list(const Type& type) {
  const std::optional<Type> element = element_of(type);
  return element && is_int(*element);
}

bool is_text(const Type& type) { return type == Type::flat("text"); }

using RatioBody = Value (*)(const Value& argument);
using RatioPredicate = bool (*)(const Type& argument);

ModuleMember ratio_member(std::string_view name, std::string_view signature, RatioPredicate accepts, Type result,
                          RatioBody body) {
  return checked_member(
      "math", name, SpecName::Bare, 1, 1, signature,
      [accepts, result = std::move(result)](const ArgTypes& args) -> std::optional<Type> {
        if (!accepts(args[0])) return std::nullopt;
        return result;
      },
      [body](std::vector<Value>& args) { return body(args.at(0)); });
}

// approximate.

// The decimal's exact fraction in lowest terms, as an unsigned numerator
// and the denominator (a power of ten's divisor, at most 10^28).
std::pair<u128, u128> exact_parts(const Decimal& x) {
  const Decimal d = x.normalize();
  u128 denominator = 1;
  for (uint32_t i = 0; i < d.scale(); ++i) denominator *= 10;
  u128 numerator = d.mantissa();
  u128 a = numerator;
  u128 b = denominator;
  while (b != 0) {
    const u128 r = a % b;
    a = b;
    b = r;
  }
  return {numerator / a, denominator / a};
}

i128 checked_sum_of_product(i128 base, i128 a, i128 b) {
  i128 product;
  i128 sum;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(base, product, &sum))
    throw ExpressionError::overflow();
  return sum;
}

// |p / q - x| in decimals.
Decimal distance(i128 p, i128 q, const Decimal& x) {
  const Decimal value = steps::div(steps::got(Decimal::from_i128(p)), steps::got(Decimal::from_i128(q)));
  return steps::sub(value, x).abs();
}

// The continued fraction's steps are bounded; the denominator bound or an
// exact end usually stops it well before.
constexpr int kMaxFractionSteps = 64;

Fraction best_fraction(const Decimal& x, int64_t bound) {
  const auto [numerator, denominator] = exact_parts(x);
  if (denominator <= static_cast<u128>(bound))
    return Fraction::make(x.is_negative() ? -static_cast<i128>(numerator) : static_cast<i128>(numerator),
                          static_cast<i128>(denominator));
  // Convergents p1/q1 after p0/q0, starting from 0/1 and 1/0.
  i128 p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  Decimal y = x;
  for (int step = 0; step < kMaxFractionSteps; ++step) {
    const Decimal whole = y.floor();
    const i128 a = *whole.to_i128();  // a decimal's integer part always fits
    i128 a_q1;
    i128 q2;
    // A product past 128 bits is far beyond any 64-bit bound.
    const bool beyond = __builtin_mul_overflow(a, q1, &a_q1) || __builtin_add_overflow(q0, a_q1, &q2);
    if (beyond || q2 > bound) {
      // The best semiconvergent within the bound against the last
      // convergent; a tie keeps the convergent. q1 ≥ 1 here: the first
      // step's denominator is 1.
      const i128 k = (bound - q0) / q1;
      const i128 ps = checked_sum_of_product(p0, k, p1);
      const i128 qs = checked_sum_of_product(q0, k, q1);
      if (distance(ps, qs, x) < distance(p1, q1, x)) return Fraction::make(ps, qs);
      return Fraction::make(p1, q1);
    }
    const i128 p2 = checked_sum_of_product(p0, a, p1);
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const Decimal rest = steps::sub(y, whole);
    if (rest.is_zero()) break;
    y = steps::div(Decimal::one(), rest);
  }
  return Fraction::make(p1, q1);
}

std::optional<Type> approximate_check(const ArgTypes& args) {
  if (!is_number(args[0]) || !is_int(args[1])) return std::nullopt;
  return Type::flat("fraction");
}

Value approximate_body(std::vector<Value>& args) {
  const int64_t bound = args[1].is_int() ? args[1].as_int() : 0;
  if (bound < 1) throw_error(ErrorCategory::Value, "approximate()'s largest denominator must be 1 or more.");
  return Value::fraction(best_fraction(decimal_of(args[0]), bound));
}

}  // namespace

ModuleMember approximate_member() {
  return checked_member("math", "approximate", SpecName::Bare, 2, 2, "(x: number, max_denominator: int)",
                        approximate_check, approximate_body);
}

Members ratio_members() {
  const Type int_array_type = Type::array_of(Type::flat("int"));
  Members list;
  list.push_back(ratio_member("simplify_ratio", "(values: array{int})", is_int_list, int_array_type, simplify_ratio));
  list.push_back(ratio_member("ratio_text", "(values: array{int})", is_int_list, Type::flat("text"), ratio_text));
  list.push_back(ratio_member("parse_ratio", "(text)", is_text,
                              Type::union_of({int_array_type, Type::flat("error")}), parse_ratio));
  list.push_back(ratio_member("shares", "(values: array of numbers)", is_number_list,
                              Type::array_of(Type::flat("percent")), shares));
  return list;
}

}  // namespace zelk::stdlib::math
