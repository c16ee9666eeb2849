// ln Γ by Lanczos (g = 7). The terms are added in one fixed order, since the
// 15-digit results of the t distribution depend on the last bits.
#include <cmath>
#include <numbers>

#include "engine/stdlib/stats/stats.h"

namespace zelk::stdlib::stats {

namespace {

constexpr double kLanczos[9] = {
    0.9999999999998099,     676.5203681218851,     -1259.1392167224028,
    771.3234287776531,      -176.6150291621406,    12.507343278686905,
    -0.13857109526572012,   9.984369578019572e-6,  1.5056327351493116e-7,
};

}  // namespace

double ln_gamma(double x) {
  if (x < 0.5) return std::log(std::numbers::pi / std::sin(std::numbers::pi * x)) - ln_gamma(1.0 - x);
  const double y = x - 1.0;
  const double t = y + 7.5;
  double series = kLanczos[0];
  for (int k = 1; k <= 8; ++k) series += kLanczos[k] / (y + k);
  // ln √(2π) + (y + 0.5)·ln t − t + ln(series), left to right.
  return std::log(std::sqrt(2.0 * std::numbers::pi)) + (y + 0.5) * std::log(t) - t + std::log(series);
}

}  // namespace zelk::stdlib::stats
