// The calculus module's member table: the function members, whose first
// argument is a function of one decimal, and the sampled members, whose
// arguments are arrays or columns of numbers; their checks, the reading of
// their arguments and the rounding of their answers.
#include <algorithm>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/calculus/calculus.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::calculus {

using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

using Args = std::vector<Value>;

// Significant digits of the answers: the location of a minimum or maximum
// is only known to about the square root of the float's precision.
constexpr int kDigits = 12;
constexpr int kExtremumDigits = 8;

// --- Checks ---------------------------------------------------------------------

bool is_plain_decimal(const Type& type) { return type.name() == "decimal" && !type.fields() && !type.error_set(); }

// f of one decimal (its label is not looked at) returning int or decimal,
// then numbers.
std::optional<Type> function_member_check(const ArgTypes& args) {
  const Type& f = args[0];
  if (f.name() != Type::kFunction || !f.fields() || f.fields()->size() != 2) return std::nullopt;
  if (!is_plain_decimal((*f.fields())[0].type) || !math::is_number((*f.fields())[1].type)) return std::nullopt;
  for (size_t i = 1; i < args.size(); ++i)
    if (!math::is_number(args[i])) return std::nullopt;
  return Type::flat("decimal");
}

// Arrays or columns whose one element type is int or decimal (no optional).
bool all_samples(const ArgTypes& args) {
  return std::all_of(args.begin(), args.end(), [](const Type& type) {
    const std::optional<Type> element = element_of(type);
    return element && math::is_number(*element);
  });
}

// --- Arguments --------------------------------------------------------------------

RealFunction function_of(const Args& args, std::string_view member) {
  if (!args[0].is(values::Kind::Function))
    throw_error(ErrorCategory::Value, fmt::format("calculus::{} needs a function.", member));
  return RealFunction{*args[0].as_function().spec, member};
}

double tolerance_of(const Args& args, size_t index) {
  if (args.size() <= index) return kDefaultTolerance;
  const double tolerance = to_f64(args[index]);
  if (!(tolerance > 0 && tolerance < 1))
    throw_error(ErrorCategory::Value, "The tolerance must be between 0 and 1, like 1e-9.");
  return tolerance;
}

// The elements of an array or column as floats, the first failing one's
// error ending the reading.
std::vector<double> floats_of(const Value& value) {
  static const std::vector<Value> kNone;
  const std::vector<Value>& elements = value.is(values::Kind::Array)    ? value.as_array().values
                                       : value.is(values::Kind::Column) ? value.as_column().values
                                                                        : kNone;
  std::vector<double> floats;
  floats.reserve(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    values::poll_element(i);
    floats.push_back(to_f64(elements[i]));
  }
  return floats;
}

struct Samples {
  std::vector<double> xs, ys;
};

Samples paired(const Args& args, std::string_view member) {
  Samples samples{floats_of(args[0]), floats_of(args[1])};
  if (samples.xs.size() != samples.ys.size())
    throw_error(ErrorCategory::Value, fmt::format("calculus::{} needs as many xs as ys: {} and {}.", member,
                                                  samples.xs.size(), samples.ys.size()));
  if (samples.xs.size() < 2)
    throw_error(ErrorCategory::Value, fmt::format("calculus::{} needs at least two points.", member));
  return samples;
}

// Each float rounded to 12 digits; the first that fails ends it.
Value decimal_array(const std::vector<double>& floats) {
  std::vector<Value> values;
  values.reserve(floats.size());
  for (size_t i = 0; i < floats.size(); ++i) {
    zelk::values::poll_element(i);
    values.push_back(answer_to(floats[i], kDigits));
  }
  return Value::array(values::Array::make(std::move(values), Type::flat("decimal")));
}

// --- Bodies ------------------------------------------------------------------------

Value derivative_body(Args& args) {
  const RealFunction f = function_of(args, "derivative");
  int order = 1;
  if (args.size() > 2) {
    if (!args[2].is_int() || (args[2].as_int() != 1 && args[2].as_int() != 2))
      throw_error(ErrorCategory::Value, "calculus::derivative's order must be 1 or 2.");
    order = static_cast<int>(args[2].as_int());
  }
  const double x = to_f64(args[1]);
  return answer_to(derivative([&f](double t) { return f.call(t); }, x, order), kDigits);
}

// integral, root, minimize and maximize: f, two bounds read in order, then
// the tolerance.
template <class Method>
Value bounded(const Args& args, std::string_view member, int digits, Method method) {
  const RealFunction f = function_of(args, member);
  const double lo = to_f64(args[1]);
  const double hi = to_f64(args[2]);
  const double tolerance = tolerance_of(args, 3);
  return answer_to(method([&f](double t) { return f.call(t); }, lo, hi, tolerance), digits);
}

Value integral_body(Args& args) {
  return bounded(args, "integral", kDigits, [](const Real& f, double a, double b, double tolerance) {
    return integral(f, a, b, tolerance, "integral");
  });
}

Value root_body(Args& args) {
  return bounded(args, "root", kDigits, [](const Real& f, double lo, double hi, double tolerance) {
    return root(f, lo, hi, tolerance, "root");
  });
}

Value minimize_body(Args& args) {
  return bounded(args, "minimize", kExtremumDigits, [](const Real& f, double lo, double hi, double tolerance) {
    return minimize(f, lo, hi, tolerance, 1, "minimize");
  });
}

Value maximize_body(Args& args) {
  return bounded(args, "maximize", kExtremumDigits, [](const Real& f, double lo, double hi, double tolerance) {
    return minimize(f, lo, hi, tolerance, -1, "maximize");
  });
}

Value trapezoid_body(Args& args) {
  const Samples samples = paired(args, "trapezoid");
  return answer_to(trapezoid(samples.xs, samples.ys), kDigits);
}

Value differences_body(Args& args) { return decimal_array(differences(floats_of(args[0]))); }

Value gradient_body(Args& args) {
  const Samples samples = paired(args, "gradient");
  return decimal_array(gradient(samples.xs, samples.ys));
}

// --- The table -----------------------------------------------------------------------

// A member taking f, `numbers` numbers and one optional number.
ModuleMember function_member(std::string_view name, size_t numbers, std::string_view signature, eval::EagerFn body) {
  ModuleMember member =
      checked_member("calculus", name, SpecName::Qualified, numbers + 1, numbers + 2,
                     fmt::format("{}, where f takes a decimal and returns a number, like |x| x ^ 2", signature),
                     function_member_check, std::move(body));
  // A closure written as f takes one decimal, so |x| x ^ 2 needs no
  // annotation and x is a decimal even where the other arguments are ints.
  member.spec.closure_parameters.push_back({0, {Type::flat("decimal")}});
  return member;
}

ModuleMember sampled_member(std::string_view name, size_t count, std::string_view signature, Type result,
                            eval::EagerFn body) {
  return checked_member(
      "calculus", name, SpecName::Qualified, count, count, fmt::format("{}, arrays or columns of numbers", signature),
      [result = std::move(result)](const ArgTypes& args) {
        return all_samples(args) ? std::optional(result) : std::nullopt;
      },
      std::move(body));
}

using Body = Value (*)(Args&);

struct FunctionRow {
  std::string_view name;
  size_t numbers;  // required numbers after f
  std::string_view signature;
  Body body;
};

constexpr FunctionRow kFunctionRows[] = {
    {"derivative", 1, "(f, x[, order: 1 or 2])", derivative_body},
    {"integral", 2, "(f, a, b[, tolerance])", integral_body},
    {"root", 2, "(f, lo, hi[, tolerance])", root_body},
    {"minimize", 2, "(f, lo, hi[, tolerance])", minimize_body},
    {"maximize", 2, "(f, lo, hi[, tolerance])", maximize_body},
};

struct SampledRow {
  std::string_view name;
  size_t count;
  std::string_view signature;
  bool gives_array;  // array{decimal}, else decimal
  Body body;
};

constexpr SampledRow kSampledRows[] = {
    {"trapezoid", 2, "(xs, ys)", false, trapezoid_body},
    {"differences", 1, "(values)", true, differences_body},
    {"gradient", 2, "(xs, ys)", true, gradient_body},
};

}  // namespace

Members members() {
  Members list;
  for (const FunctionRow& row : kFunctionRows)
    list.push_back(function_member(row.name, row.numbers, row.signature, row.body));
  for (const SampledRow& row : kSampledRows) {
    Type result = row.gives_array ? Type::array_of(Type::flat("decimal")) : Type::flat("decimal");
    list.push_back(sampled_member(row.name, row.count, row.signature, std::move(result), row.body));
  }
  return list;
}

}  // namespace zelk::stdlib::calculus
