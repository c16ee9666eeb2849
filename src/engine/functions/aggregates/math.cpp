// The parts of a complex number (re, im, conj) and ceil, the smallest
// multiple of a step that is not below a number, quantity or duration.
#include <fmt/format.h>

#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/values/checked.h"

namespace zelk::eval {

using syntax::Call;
using values::Decimal;
using values::i128;
using values::Kind;

namespace {

// --- re, im, conj ------------------------------------------------------------------

ResultTypeFn complex_only_result(std::string name, std::string result) {
  // The strings are moved into the closure, so the rule owns them and can outlive this call.
  return [name = std::move(name), result = std::move(result)](const std::vector<Type>& args, const Call& call) {
    if (args[0].to_string() != "complex") throw fail(call, fmt::format("{}() requires a complex number.", name));
    return Type::flat(result);
  };
}

// Checks the kind again at run time and returns a reference into `args`, valid only as long as
// they are.
const values::Complex& complex_argument(const std::vector<Value>& args, std::string_view name) {
  if (!args[0].is(Kind::Complex)) throw ExpressionError(fmt::format("{}() requires a complex number.", name));
  return args[0].as_complex();
}

Value re_impl(std::vector<Value>& args) { return Value::decimal(complex_argument(args, "re").real); }
Value im_impl(std::vector<Value>& args) { return Value::decimal(complex_argument(args, "im").imag); }
// Negates the imaginary part only: 3+4i becomes 3-4i.
Value conj_impl(std::vector<Value>& args) {
  const values::Complex& z = complex_argument(args, "conj");
  return Value::complex({z.real, z.imag.negated()});
}

// --- ceil ----------------------------------------------------------------------

Type ceil_result(const std::vector<Type>& args, const Call& call) {
  const std::string& kind = args[0].to_string();
  // Both types must display the same, so an int with a decimal is refused here even though
  // ceil_impl could convert them.
  if (args[1].to_string() != kind) throw fail(call, "ceil() requires x and multiple to be the same kind of value.");
  for (std::string_view accepted : {"int", "decimal", "tonnage", "percent", "currency", "duration"})
    if (kind == accepted) return Type::flat(kind);
  throw fail(call, "ceil() accepts numbers, quantities, or durations.");
}

// Shared by the duration, int and decimal paths. Being noreturn, it lets them carry on below the
// check knowing the multiple is above zero.
[[noreturn]] void not_positive() { throw ExpressionError("ceil()'s multiple must be positive."); }

// ⌈x / m⌉ for a positive m: truncation already rounds a negative quotient up.
i128 ceil_quotient(i128 x, i128 m) { return x / m + (x % m > 0 ? 1 : 0); }

i128 checked_product(i128 a, i128 b) {
  i128 product;
  if (__builtin_mul_overflow(a, b, &product)) throw ExpressionError::overflow();
  return product;
}

// ⌈x / m⌉ · m in decimals. The quotient may be rounded at the last of its
// 28 places, so the multiple found is moved by one step when it is off.
Decimal ceil_decimal(const Decimal& x, const Decimal& m) {
  // Has to come before the division, which a zero multiple would break.
  if (m.is_negative() || m.is_zero()) not_positive();
  // For x = 7.2 and m = 2.5 the quotient 2.88 goes up to 3 and the result is 7.5.
  Decimal result = values::checked::mul(values::checked::div(x, m).ceil(), m);
  // A quotient rounded down onto a whole number leaves the result below x, so one step is added.
  if (result < x) result = values::checked::add(result, m);
  // A quotient rounded up past a whole number lands one step too high; if the multiple below still
  // reaches x, that is the smallest. After the correction above this changes nothing, since the
  // lower multiple is the one that fell short.
  if (const Decimal lower = values::checked::add(result, m.negated()); lower >= x) result = lower;
  return result;
}

Value ceil_impl(std::vector<Value>& args) {
  const Value& x = args[0];
  const Value& m = args[1];
  if (x.is(Kind::Duration) && m.is(Kind::Duration)) {
    const values::Duration dx = x.as_duration();
    const values::Duration dm = m.as_duration();
    // Months on either side are refused first, so the nanoseconds compared below are the whole
    // length of both durations.
    if (dx.months != 0 || dm.months != 0) {
      throw ExpressionError(
          "ceil() can't use a duration that includes calendar months or years against a multiple, since they have "
          "no fixed length.");
    }
    if (dm.nanos <= 0) not_positive();
    // The result keeps x's unit. In nanoseconds, 7 against 3 gives quotient 2 with remainder 1,
    // hence 3 and 9; -7 against 3 gives -2 and -6.
    return Value::duration({0, checked_product(ceil_quotient(dx.nanos, dm.nanos), dm.nanos), dx.unit});
  }
  if (x.is(Kind::Quantity) && m.is(Kind::Quantity)) {
    const values::Quantity& q = x.as_quantity();
    return Value::quantity(values::Quantity::make(ceil_decimal(q.value, m.as_quantity().value), q.unit));
  }
  if (x.is_int() && m.is_int()) {
    if (m.as_int() <= 0) not_positive();
    // Worked out in 128 bits because the multiple can pass the int range: INT64_MAX against 2
    // gives 2^63, one too many, and the check below reports overflow.
    const i128 result = checked_product(ceil_quotient(x.as_int(), m.as_int()), m.as_int());
    if (result > INT64_MAX || result < INT64_MIN) throw ExpressionError::overflow();
    return Value::integer(static_cast<int64_t>(result));
  }
  // What remains is numbers with at least one decimal, so an int on either side is converted
  // first.
  const auto decimal = [](const Value& v) { return v.is_int() ? Decimal::from_i64(v.as_int()) : v.as_decimal(); };
  return Value::decimal(ceil_decimal(decimal(x), decimal(m)));
}

// One function's registration: its argument bounds, type rule and body. register_math moves the
// last two out, so a row can be used only once.
struct MathRow {
  const char* name;
  size_t min_args;
  size_t max_args;
  ResultTypeFn result;
  EagerFn body;
};

std::vector<MathRow> math_rows() {
  return {
      {"re", 1, 1, complex_only_result("re", "decimal"), re_impl},
      {"im", 1, 1, complex_only_result("im", "decimal"), im_impl},
      {"conj", 1, 1, complex_only_result("conj", "complex"), conj_impl},
      {"ceil", 2, 2, ceil_result, ceil_impl},
  };
}

}  // namespace

void register_math(FunctionTable& table) {
  // The rows are built anew for this loop and are not const, which is what allows the moves.
  for (MathRow& row : math_rows()) {
    table.insert(row.name, share(FunctionSpec::new_eager(row.name, row.min_args, row.max_args, std::move(row.result),
                                                         std::move(row.body))));
  }
}

}  // namespace zelk::eval
