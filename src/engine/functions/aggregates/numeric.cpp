// abs, fraction and round. None of them lifts over collections. round keeps
// the kind of its operand: an Int rounds to an Int and a Decimal to a
// Decimal, also at negative digits (round(1234.5, -2) is the Decimal 1200);
// a whole result beyond 64 bits is an overflow, never a wrapped number.
#include <fmt/format.h>

#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/limits.h"
#include "engine/functions/registry/modules.h"
#include "engine/values/checked.h"

namespace zelk::eval {

using syntax::Call;
using values::Decimal;
using values::Kind;
using values::Rounding;
using values::u128;

namespace {

bool displays(const Type& t, std::string_view text) { return t.to_string() == text; }

// --- abs -----------------------------------------------------------------------

Type abs_result(const std::vector<Type>& args, const Call& call) {
  if (displays(args[0], "complex")) return Type::flat("decimal");
  for (std::string_view kind : {"int", "decimal", "tonnage", "percent", "duration", "currency"})
    if (displays(args[0], kind)) return args[0];
  throw fail(call, "abs() accepts numbers, duration, currency, tonnage, percent, or complex.");
}

Value abs_duration(values::Duration d) {
  if (d.months >= 0 && d.nanos >= 0) return Value::duration(d);
  if (d.months <= 0 && d.nanos <= 0) {
    // The smallest month count has no positive twin.
    if (__builtin_sub_overflow(int64_t{0}, d.months, &d.months)) throw ExpressionError::overflow();
    d.nanos = -d.nanos;
    return Value::duration(d);
  }
  throw ExpressionError("abs() cannot normalize a mixed positive and negative duration.");
}

Value abs_impl(std::vector<Value>& args) {
  const Value& v = args[0];
  switch (v.kind()) {
    case Kind::Number:
      if (v.is_decimal()) return Value::decimal(v.as_decimal().abs());
      if (v.as_int() == INT64_MIN) throw ExpressionError::overflow();
      return Value::integer(v.as_int() < 0 ? -v.as_int() : v.as_int());
    case Kind::Duration: return abs_duration(v.as_duration());
    case Kind::Quantity: {
      const values::Quantity& q = v.as_quantity();
      return Value::quantity(values::Quantity::make(q.value.abs(), q.unit));
    }
    case Kind::Complex: {
      const values::Complex& z = v.as_complex();
      const Decimal squares =
          values::checked::add(values::checked::mul(z.real, z.real), values::checked::mul(z.imag, z.imag));
      auto root = squares.sqrt();
      if (!root) throw ExpressionError::overflow();
      return Value::decimal(*root);
    }
    default: throw ExpressionError("abs() requires a numeric value.");
  }
}

// --- fraction --------------------------------------------------------------------

Type fraction_result(const std::vector<Type>& args, const Call& call) {
  for (const Type& t : args)
    if (!displays(t, "int")) throw fail(call, "fraction() takes a whole numerator and denominator, as in fraction(3, 4).");
  return Type::flat("fraction");
}

Value fraction_impl(std::vector<Value>& args) {
  if (!args[0].is_int() || !args[1].is_int()) throw ExpressionError("fraction() takes two ints.");
  return Value::fraction(values::Fraction::make(args[0].as_int(), args[1].as_int()));
}

// --- round -----------------------------------------------------------------------

// The modes a literal third argument names.
std::optional<std::string_view> mode_literal(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  const std::string_view text = literal->value.as_text();
  if (text == "up" || text == "down") return text;
  return std::nullopt;
}

Type round_result(const std::vector<Type>& args, const Call& call) {
  if (!displays(args[0], "int") && !displays(args[0], "decimal")) throw fail(call, "round() accepts a number.");
  if (args.size() == 1) return Type::flat("int");
  if (!displays(args[1], "int")) throw fail(call, "The second argument to round() must be a whole number.");
  if (args.size() == 3 && !mode_literal(*call.args[2]))
    throw fail(call, "round()'s mode must be \"up\" (away from zero) or \"down\" (toward zero).");
  return args[0];
}

enum class RoundMode { HalfAwayFromZero, AwayFromZero, TowardZero };

RoundMode mode_of(const std::vector<Value>& args) {
  if (args.size() < 3 || !args[2].is_text()) return RoundMode::HalfAwayFromZero;
  if (args[2].as_text() == "up") return RoundMode::AwayFromZero;
  if (args[2].as_text() == "down") return RoundMode::TowardZero;
  return RoundMode::HalfAwayFromZero;
}

u128 power_of_ten(uint32_t exponent) {
  u128 p = 1;
  for (uint32_t i = 0; i < exponent; ++i) p *= 10;
  return p;
}

// |x| / 10^shift rounded to a whole number with the mode, exactly: x's
// mantissa is below 2^96, so beyond 10^38 the quotient is 0 and the
// remainder is below half the divisor.
u128 rounded_quotient(u128 mantissa, uint32_t shift, RoundMode mode) {
  if (shift > 38) return mode == RoundMode::AwayFromZero && mantissa != 0 ? 1 : 0;
  const u128 divisor = power_of_ten(shift);
  u128 quotient = mantissa / divisor;
  const u128 remainder = mantissa % divisor;
  switch (mode) {
    case RoundMode::TowardZero: break;
    case RoundMode::AwayFromZero: quotient += remainder != 0 ? 1 : 0; break;
    case RoundMode::HalfAwayFromZero: quotient += remainder >= divisor - remainder ? 1 : 0; break;
  }
  return quotient;
}

// x rounded to a whole multiple of 10^places with the mode, as an Int for
// an Int operand and as a Decimal (scale 0) otherwise.
Value round_whole(const Value& x, uint32_t places, RoundMode mode) {
  const Decimal d = x.is_int() ? Decimal::from_i64(x.as_int()) : x.as_decimal();
  const u128 quotient = rounded_quotient(d.mantissa(), d.scale() + places, mode);
  const u128 factor = power_of_ten(places);
  if (quotient != 0 && quotient > Decimal::kMaxMantissa / factor) throw ExpressionError::overflow();
  const u128 magnitude = quotient * factor;
  if (x.is_int()) {
    const u128 limit = d.is_negative() ? (u128(1) << 63) : (u128(1) << 63) - 1;
    if (magnitude > limit) throw ExpressionError::overflow();
    return Value::integer(d.is_negative() ? static_cast<int64_t>(-static_cast<values::i128>(magnitude))
                                          : static_cast<int64_t>(magnitude));
  }
  auto result = Decimal::from_parts(magnitude, 0, d.is_negative());
  if (!result) throw ExpressionError::overflow();
  return Value::decimal(*result);
}

Rounding decimal_rounding(RoundMode mode, bool negative) {
  switch (mode) {
    case RoundMode::TowardZero: return Rounding::TowardZero;
    case RoundMode::AwayFromZero: return negative ? Rounding::Floor : Rounding::Ceiling;
    case RoundMode::HalfAwayFromZero: break;
  }
  return Rounding::HalfAwayFromZero;
}

Value round_impl(std::vector<Value>& args) {
  const Value& x = args[0];
  if (!x.is_number()) throw ExpressionError("round() requires a number.");
  if (x.is_decimal() && values::is_infinite(x.as_decimal())) throw ExpressionError("Cannot round an infinite value.");
  if (args.size() == 1) {
    if (x.is_int()) return x;
    const Value whole = round_whole(x, 0, RoundMode::HalfAwayFromZero);
    auto n = whole.as_decimal().to_i64();
    if (!n) throw ExpressionError::overflow();
    return Value::integer(*n);
  }
  if (!args[1].is_int()) throw ExpressionError("Digits must be an integer.");
  const int64_t digits = args[1].as_int();
  if (digits > kMaxRoundPlaces || digits < -kMaxRoundPlaces)
    throw ExpressionError(fmt::format("The number of decimal places can't exceed {}.", kMaxRoundPlaces));
  const RoundMode mode = mode_of(args);
  if (digits < 0) return round_whole(x, static_cast<uint32_t>(-digits), mode);
  if (x.is_int()) return x;
  const Decimal& d = x.as_decimal();
  auto rounded = d.round_dp(static_cast<uint32_t>(digits), decimal_rounding(mode, d.is_negative()));
  if (!rounded) throw ExpressionError::overflow();
  return Value::decimal(*rounded);
}

struct NumericRow {
  const char* name;
  size_t min_args;
  size_t max_args;
  ResultTypeFn result;
  EagerFn body;
};

std::vector<NumericRow> numeric_rows() {
  return {
      {"abs", 1, 1, abs_result, abs_impl},
      {"fraction", 2, 2, fraction_result, fraction_impl},
      {"round", 1, 3, round_result, round_impl},
  };
}

}  // namespace

void register_numeric(FunctionTable& table) {
  for (NumericRow& row : numeric_rows()) {
    table.insert(row.name, share(FunctionSpec::new_eager(row.name, row.min_args, row.max_args, std::move(row.result),
                                                         std::move(row.body))));
  }
}

}  // namespace zelk::eval
