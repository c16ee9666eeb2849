// The rates of return: rate, irr and xirr search with solve_rate; mirr is a
// closed formula. All four work in doubles and give 13 significant digits.
#include <cmath>

#include "engine/error/error.h"
#include "engine/stdlib/finance/bodies.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/finance/solve_rate.h"

namespace zelk::stdlib::finance {

using values::ErrorCategory;
using values::throw_error;
using values::Value;

namespace {

constexpr double kDefaultGuess = 0.1;

double guess_at(const Args& args, size_t index) { return args.size() > index ? float_of(args[index]) : kDefaultGuess; }

}  // namespace

Value rate(Args& args) {
  const int64_t periods = int_of(args[0]);
  const double pay = float_of(args[1]);
  const double principal = float_of(args[2]);
  const double guess = guess_at(args, 3);
  if (periods < 1 || pay <= 0 || principal <= 0)
    throw_error(ErrorCategory::Value, "finance::rate needs a positive number of periods, payment and principal.");
  const double n = static_cast<double>(periods);
  if (principal >= pay * n)
    throw_error(ErrorCategory::Value, "finance::rate: the payments don't add up to more than the principal.");
  // The payment the rate r implies, less the payment given.
  auto f = [&](double r) {
    const double implied = std::fabs(r) < 1e-12 ? principal / n : principal * r / (1.0 - std::pow(1.0 + r, -n));
    return implied - pay;
  };
  return solve_rate("rate", f, guess);
}

Value irr(Args& args) {
  const std::vector<double> amounts = flows(args[0]);
  auto f = [&](double r) {
    const double base = 1.0 + r;
    double sum = -0.0;
    for (size_t j = 0; j < amounts.size(); ++j) sum += amounts[j] / integer_power(base, static_cast<int64_t>(j));
    return sum;
  };
  return solve_rate("irr", f, guess_at(args, 1));
}

Value xirr(Args& args) {
  const std::vector<double> amounts = flows(args[0]);
  const std::vector<double> years = year_fractions(args[1], amounts.size(), "xirr");
  auto f = [&](double r) {
    const double base = 1.0 + r;
    double sum = -0.0;
    for (size_t i = 0; i < amounts.size(); ++i) sum += amounts[i] / std::pow(base, years[i]);
    return sum;
  };
  return solve_rate("xirr", f, guess_at(args, 2));
}

Value mirr(Args& args) {
  const std::vector<double> amounts = flows(args[0]);
  const size_t n = amounts.size();
  const double finance_rate = float_of(args[1]);
  const double reinvest_rate = float_of(args[2]);
  if (n < 2) throw_error(ErrorCategory::Value, "finance::mirr needs at least two cash flows.");
  // Receipts grown to the last period at the reinvestment rate, payments
  // discounted to now at the finance rate; zero flows count in neither.
  double positive = -0.0;
  double negative = -0.0;
  for (size_t i = 0; i < n; ++i) {
    if (amounts[i] > 0)
      positive += amounts[i] * integer_power(1.0 + reinvest_rate, static_cast<int64_t>(n - 1 - i));
    else if (amounts[i] < 0)
      negative += amounts[i] / integer_power(1.0 + finance_rate, static_cast<int64_t>(i));
  }
  if (positive == 0 || negative == 0)
    throw_error(ErrorCategory::Value, "finance::mirr needs both payments and receipts.");
  return from_float("mirr", std::pow(positive / -negative, 1.0 / static_cast<double>(n - 1)) - 1.0);
}

}  // namespace zelk::stdlib::finance
