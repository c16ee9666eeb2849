// ln Γ against known values: the Lanczos series, its reflection below 0.5,
// and the reflection's NaN where sin(πx) is negative (the callers check).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/stdlib/stats/stats.h"

namespace zelk::stdlib::stats {
namespace {

TEST(LnGamma, MatchesKnownValues) {
  struct Case {
    double x;
    double expected;  // ln Γ(x), from the closed forms
  } const cases[] = {
      {0.5, 0.5723649429247001},   // ln √π
      {1.0, 0.0},                  // ln 0!
      {2.0, 0.0},                  // ln 1!
      {10.0, 12.801827480081469},  // ln 9!
      {0.1, 2.252712651734206},    // reflection
      {-1.5, 0.8600470153764810},  // ln(4√π/3), reflection with sin(πx) > 0
      {171.5, 709.1431630309282},
  };
  for (const Case& c : cases) EXPECT_NEAR(ln_gamma(c.x), c.expected, 1e-13 * std::max(1.0, c.expected)) << c.x;
}

TEST(LnGamma, NotANumberWhereTheReflectionsSineIsNegative) { EXPECT_TRUE(std::isnan(ln_gamma(-0.5))); }

}  // namespace
}  // namespace zelk::stdlib::stats
