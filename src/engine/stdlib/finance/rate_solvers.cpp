// The rates of return: rate, irr and xirr search with solve_rate; mirr is a
// closed formula. All four give 13 significant digits, none of which their
// arithmetic leaves undecided. rate works in double-double: near a rate of
// 0 the payment is within a small factor of principal / nper, and the
// difference that decides the rate is beyond a double's digits. mirr works
// in double-double too; irr and xirr, whose searches sum every flow some
// twenty times, in doubles, each sum with what its rounding reaches, which
// the result does not show.
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "engine/error/error.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/finance/solve_rate.h"
#include "engine/stdlib/special/double_double.h"
#include "engine/stdlib/work.h"

namespace zelk::stdlib::finance {

using values::ErrorCategory;
using values::throw_error;
using values::Value;

namespace {

using special::DoubleDouble;

constexpr double kDefaultGuess = 0.1;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// The rounding of double-double arithmetic with an exponential and a
// logarithm in it, relative to the amounts it works on.
constexpr double kDoubleDoubleRounding = 1e-30;

double guess_at(const Args& args, size_t index) { return args.size() > index ? float_of(args[index]) : kDefaultGuess; }

// A double's unit roundoff: half a unit of its last place, relative.
constexpr double kUnit = kEpsilon / 2;

// How far a sum of `count` terms worked out in doubles, with `magnitude`
// the sum of their sizes, may be off: a unit or two of each term's last
// place, and about one for each bit of its power's exponent and for each
// doubling of the sum. Roundings fall either way and mostly cancel; this
// is what they reach, not the most they could.
double sum_noise(double magnitude, size_t count) { return kUnit * magnitude * (2.0 + std::bit_width(count)); }

// The rate a double 1 + r stands for lies within half its last place of r.
double base_rounding(double base) { return kUnit * std::fabs(base); }

// base ** exponent by binary exponentiation, in double-double.
DoubleDouble power(DoubleDouble base, size_t exponent) {
  DoubleDouble result{1, 0};
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base;
    base = base * base;
  }
  return result;
}

}  // namespace

Value rate(Args& args) {
  const int64_t periods = int_of(args[0]);
  const double pay = float_of(args[1]);
  const double principal = float_of(args[2]);
  const double guess = guess_at(args, 3);
  if (periods < 1 || pay <= 0 || principal <= 0)
    throw_error(ErrorCategory::Value, "finance::rate needs a positive number of periods, payment and principal.");
  const double n = static_cast<double>(periods);
  // The payments made against the principal in decimals: in doubles a rate
  // below 10^-16 or so makes them equal, and a loan that has a rate is
  // refused. A total beyond the range is more than any principal.
  const values::Decimal principal_value = decimal_of(args[2]);
  const values::Decimal pay_value = decimal_of(args[1]);
  const std::optional<values::Decimal> paid = pay_value.checked_mul(values::Decimal::from_i64(periods));
  if (paid && principal_value >= *paid)
    throw_error(ErrorCategory::Value, "finance::rate: the payments don't add up to more than the principal.");
  const DoubleDouble owed = special::from_decimal(principal_value);
  const DoubleDouble level = special::from_decimal(pay_value);
  // The payment the rate r implies, less the payment given:
  // principal × r / (1 - (1 + r)^-n), the denominator -expm1(-n log1p(r)),
  // so that near r = 0, where it is about n r, no digit of it cancels: as
  // 1 - e^(-n ln(1 + r)) it kept only the places of 1, and the rate found
  // from it only half its digits. At -1 and below there is no logarithm:
  // the double power, which takes a negative base to a whole exponent, and
  // whose 1 - power cancels as the power nears 1: its noise says so.
  auto f = [&](double r, bool) -> Sample {
    if (r == 0) return {(owed / n - level).hi, kDoubleDoubleRounding * pay};
    if (r <= -1) {
      const double denominator = 1.0 - std::pow(1.0 + r, -n);
      const double implied = principal * r / denominator;
      const double noise = kEpsilon * (pay + std::fabs(implied) * (1.0 + 1.0 / std::fabs(denominator)));
      return {implied - pay, noise, base_rounding(1.0 + r)};
    }
    const DoubleDouble denominator = -special::expm1(-(special::log1p(DoubleDouble{r, 0}) * n));
    // A rate near -1 grows the power past every double: the payment it
    // implies is then 0, as the doubles have it.
    if (!std::isfinite(denominator.hi)) return {-pay, kDoubleDoubleRounding * pay};
    const DoubleDouble implied = owed * r / denominator;
    return {(implied - level).hi, kDoubleDoubleRounding * (pay + std::fabs(implied.hi))};
  };
  return solve_rate("rate", f, guess);
}

Value irr(Args& args) {
  const std::vector<double> amounts = flows(args[0]);
  auto f = [&](double r, bool noise) -> Sample {
    // The search sums every flow at each rate it tries (work.h).
    charge_work(amounts.size());
    const double base = 1.0 + r;
    double sum = -0.0;
    double magnitude = 0.0;
    if (noise) {
      for (size_t j = 0; j < amounts.size(); ++j) {
        const double term = amounts[j] / integer_power(base, static_cast<int64_t>(j));
        sum += term;
        magnitude += std::fabs(term);
      }
      return {sum, sum_noise(magnitude, amounts.size()), base_rounding(base)};
    }
    for (size_t j = 0; j < amounts.size(); ++j) sum += amounts[j] / integer_power(base, static_cast<int64_t>(j));
    return {sum, 0};
  };
  return solve_rate("irr", f, guess_at(args, 1));
}

Value xirr(Args& args) {
  const std::vector<double> amounts = flows(args[0]);
  const std::vector<double> years = year_fractions(args[1], amounts.size(), "xirr");
  auto f = [&](double r, bool noise) -> Sample {
    charge_work(amounts.size());
    const double base = 1.0 + r;
    double sum = -0.0;
    double magnitude = 0.0;
    if (noise) {
      for (size_t i = 0; i < amounts.size(); ++i) {
        const double term = amounts[i] / std::pow(base, years[i]);
        sum += term;
        magnitude += std::fabs(term);
      }
      return {sum, sum_noise(magnitude, amounts.size()), base_rounding(base)};
    }
    for (size_t i = 0; i < amounts.size(); ++i) sum += amounts[i] / std::pow(base, years[i]);
    return {sum, 0};
  };
  return solve_rate("xirr", f, guess_at(args, 2));
}

Value mirr(Args& args) {
  const std::vector<double> amounts = flows(args[0]);
  const size_t n = amounts.size();
  const double finance_rate = float_of(args[1]);
  const double reinvest_rate = float_of(args[2]);
  if (n < 2) throw_error(ErrorCategory::Value, "finance::mirr needs at least two cash flows.");
  // Each flow takes a power of the rate: a step a multiplication (work.h).
  const uint64_t power_steps = std::bit_width(n);
  if (!(1.0 + finance_rate > 0) || !(1.0 + reinvest_rate > 0)) {
    // A base of 0 or below: the doubles, and whatever their powers make.
    double positive = -0.0;
    double negative = -0.0;
    for (size_t i = 0; i < n; ++i) {
      charge_work(power_steps);
      if (amounts[i] > 0)
        positive += amounts[i] * integer_power(1.0 + reinvest_rate, static_cast<int64_t>(n - 1 - i));
      else if (amounts[i] < 0)
        negative += amounts[i] / integer_power(1.0 + finance_rate, static_cast<int64_t>(i));
    }
    if (positive == 0 || negative == 0)
      throw_error(ErrorCategory::Value, "finance::mirr needs both payments and receipts.");
    return from_float("mirr", std::pow(positive / -negative, 1.0 / static_cast<double>(n - 1)) - 1.0);
  }
  // In double-double from the decimals: receipts grown to the last period
  // at the reinvestment rate, payments discounted to now at the finance
  // rate (zero flows count in neither), and the root of their ratio less 1
  // taken whole, since near a rate of 0 it lies close to 1.
  const std::span<const values::Value> items = elements_of(args[0]);
  const DoubleDouble reinvest = special::from_decimal(decimal_of(args[2])) + 1.0;
  const DoubleDouble finance = special::from_decimal(decimal_of(args[1])) + 1.0;
  DoubleDouble positive;
  DoubleDouble negative;
  for (size_t i = 0; i < n; ++i) {
    charge_work(power_steps);
    if (amounts[i] > 0)
      positive = positive + special::from_decimal(decimal_of(items[i])) * power(reinvest, n - 1 - i);
    else if (amounts[i] < 0)
      negative = negative + special::from_decimal(decimal_of(items[i])) / power(finance, i);
  }
  if (positive.hi == 0 || negative.hi == 0)
    throw_error(ErrorCategory::Value, "finance::mirr needs both payments and receipts.");
  const DoubleDouble growth_rate = special::log(positive / -negative) / static_cast<double>(n - 1);
  return from_double_double("mirr", special::exp(growth_rate) - 1.0);
}

}  // namespace zelk::stdlib::finance
