// abs, fraction and round. None of them lifts over collections; the work on
// ints and decimals is in ../kernels/number_kernels.h.
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/kernels/number_kernels.h"
#include "engine/functions/registry/modules.h"
#include "engine/values/checked.h"

namespace zelk::eval {

using syntax::Call;
using values::Decimal;
using values::Kind;

namespace {

// Matching on the whole printed form means an optional such as int? does not count as "int".
bool displays(const Type& t, std::string_view text) { return t.to_string() == text; }

// --- abs -----------------------------------------------------------------------

Type abs_result(const std::vector<Type>& args, const Call& call) {
  // The size of a complex number is a plain decimal, so this case can't hand back its argument's
  // type as the loop below does. It has to agree with abs_impl, which returns Value::decimal for
  // Kind::Complex.
  if (displays(args[0], "complex")) return Type::flat("decimal");
  for (std::string_view kind : {"int", "decimal", "tonnage", "percent", "duration", "currency"})
    if (displays(args[0], kind)) return args[0];
  throw fail(call, "abs() accepts numbers, duration, currency, tonnage, percent, or complex.");
}

// Works on its own copy of the duration. Months vary in length, so months and nanoseconds can't be
// weighed against each other: minus two months becomes two months, but one month minus three days
// has no clear sign and is refused. A zero duration leaves by the first test.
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

Value abs_impl(std::span<Value> args) {
  const Value& v = args[0];
  switch (v.kind()) {
    case Kind::Number:
      if (v.is_decimal()) return Value::decimal(v.as_decimal().abs());
      return Value::integer(kernels::abs_int(v.as_int()));
    case Kind::Duration: return abs_duration(v.as_duration());
    case Kind::Quantity: {
      const values::Quantity& q = v.as_quantity();
      // Only the number loses its sign; the unit is carried over unchanged.
      return Value::quantity(values::Quantity::make(q.value.abs(), q.unit));
    }
    case Kind::Complex: {
      const values::Complex& z = v.as_complex();
      // The size is the square root of real² + imag²: for 3 and 4, 9 + 16 = 25, and the root is 5.
      // The sums go through the checked helpers because squaring can leave the decimal range even
      // when both parts fit.
      const Decimal squares =
          values::checked::add(values::checked::mul(z.real, z.real), values::checked::mul(z.imag, z.imag));
      auto root = squares.sqrt();
      // A sum of squares is not negative, so a missing root is reported as an overflow.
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

Value fraction_impl(std::span<Value> args) {
  if (!args[0].is_int() || !args[1].is_int()) throw ExpressionError("fraction() takes two ints.");
  return Value::fraction(values::Fraction::make(args[0].as_int(), args[1].as_int()));
}

// --- round -----------------------------------------------------------------------

// The modes a literal third argument names.
std::optional<std::string_view> mode_literal(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  const std::string_view text = literal->value.as_text();
  // The match is exact, so "Up" or "UP" names no mode.
  if (text == "up" || text == "down") return text;
  return std::nullopt;
}

// Without digits the result is an int; with digits it keeps the first argument's type, so
// round(2.5) is typed int but round(2.5, 0) decimal. round_impl picks its return values by the
// same rule, and the two must change together.
Type round_result(const std::vector<Type>& args, const Call& call) {
  if (!displays(args[0], "int") && !displays(args[0], "decimal")) throw fail(call, "round() accepts a number.");
  if (args.size() == 1) return Type::flat("int");
  if (!displays(args[1], "int")) throw fail(call, "The second argument to round() must be a whole number.");
  // The mode is read from the syntax tree because a type doesn't tell which text was passed. A
  // variable holding "up" is therefore refused here.
  if (args.size() == 3 && !mode_literal(*call.args[2]))
    throw fail(call, "round()'s mode must be \"up\" (away from zero) or \"down\" (toward zero).");
  return args[0];
}

Value round_impl(std::span<Value> args) {
  const Value& x = args[0];
  if (!x.is_number()) throw ExpressionError("round() requires a number.");
  // Tested before the argument count is looked at, so it covers both the one-argument form and the
  // form with digits.
  if (x.is_decimal() && values::is_infinite(x.as_decimal())) throw ExpressionError("Cannot round an infinite value.");
  if (args.size() == 1) return x.is_int() ? x : Value::integer(kernels::round_to_int(x.as_decimal()));
  if (!args[1].is_int()) throw ExpressionError("Digits must be an integer.");
  const int64_t digits = args[1].as_int();
  // Without a text mode, ties go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  const kernels::RoundMode mode = args.size() < 3 || !args[2].is_text() ? kernels::RoundMode::HalfAwayFromZero
                                                                        : kernels::round_mode(args[2].as_text());
  if (x.is_int()) return Value::integer(kernels::round_int(x.as_int(), digits, mode));
  return Value::decimal(kernels::round_decimal(x.as_decimal(), digits, mode));
}

// One built-in's registration data. The argument bounds are inclusive, and a row that leaves out
// the kernel, as fraction does, gets FastKernel::None.
struct NumericRow {
  const char* name;
  size_t min_args;
  size_t max_args;
  ResultTypeFn result;
  PureFn body;
  FastKernel kernel = FastKernel::None;
};

std::vector<NumericRow> numeric_rows() {
  return {
      {"abs", 1, 1, abs_result, abs_impl, FastKernel::Abs},
      {"fraction", 2, 2, fraction_result, fraction_impl},
      {"round", 1, 3, round_result, round_impl, FastKernel::Round},
  };
}

}  // namespace

void register_numeric(FunctionTable& table) {
  // numeric_rows() builds a fresh vector for each call, which is why a row's result function can
  // be moved out of it.
  for (NumericRow& row : numeric_rows()) {
    table.insert(row.name, share(FunctionSpec::new_pure(row.name, row.min_args, row.max_args, std::move(row.result),
                                                        row.body, row.kernel)));
  }
}

}  // namespace zelk::eval
