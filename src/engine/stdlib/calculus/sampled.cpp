// The calculus of sampled data: the trapezoid integral, consecutive
// differences and the gradient, in floating point and in index order.
#include "engine/error/error.h"
#include "engine/stdlib/calculus/calculus.h"

namespace zelk::stdlib::calculus {

double trapezoid(std::span<const double> xs, std::span<const double> ys) {
  // The xs need not increase: a step backwards counts negatively.
  double sum = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) sum += (ys[i] + ys[i + 1]) * (xs[i + 1] - xs[i]) * 0.5;
  return sum;
}

std::vector<double> differences(std::span<const double> values) {
  std::vector<double> out;
  if (values.size() < 2) return out;
  out.reserve(values.size() - 1);
  for (size_t i = 0; i + 1 < values.size(); ++i) out.push_back(values[i + 1] - values[i]);
  return out;
}

std::vector<double> gradient(std::span<const double> xs, std::span<const double> ys) {
  const size_t n = xs.size();
  const auto slope = [&](size_t from, size_t to) {
    if (xs[to] == xs[from]) values::throw_error(values::ErrorCategory::Value, "calculus::gradient needs distinct xs.");
    return (ys[to] - ys[from]) / (xs[to] - xs[from]);
  };
  std::vector<double> out;
  out.reserve(n);
  out.push_back(slope(0, 1));
  for (size_t i = 1; i + 1 < n; ++i) out.push_back(slope(i - 1, i + 1));
  out.push_back(slope(n - 2, n - 1));
  return out;
}

}  // namespace zelk::stdlib::calculus
