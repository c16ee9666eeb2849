// The one way back from binary floating point to a decimal: what no script
// reaches directly (not-a-number, the edges of the decimal range, ties at
// the fifteenth digit).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/error/error.h"
#include "engine/stdlib/stats/float_kernels.h"

namespace zelk::stdlib::stats {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

std::string converted(double x) {
  try {
    return from_float("t_test", x).as_decimal().to_string();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::Value) << x;
    EXPECT_FALSE(e.position) << x;
    return "error: " + e.message;
  }
}

TEST(StatsFromFloat, NonFiniteAndOutOfRangeResultsAreRefusedNamingTheMember) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (double x : {std::nan(""), kInfinity, -kInfinity})
    EXPECT_EQ(converted(x), "error: stats::t_test has no finite result here.") << x;
  for (double x : {0x1p96, -0x1p96, 1e30, -1e300})
    EXPECT_EQ(converted(x), "error: stats::t_test's result is out of range.") << x;
}

TEST(StatsFromFloat, ShortestDigitsRoundedToFifteenTiesToEven) {
  struct Case {
    double x;
    const char* expected;
  } const cases[] = {
      {0.1, "0.1"},  // the shortest digits, not the binary value's 55 digits
      {0.1 + 0.2, "0.3"},
      {0.1234567890123455, "0.123456789012346"},  // a tie after an odd digit goes up
      {0.1234567890123445, "0.123456789012344"},  // after an even one, down
      {1.000000000000005, "1"},
      {1.000000000000015, "1.00000000000002"},
      {123456789012345678.0, "123456789012346000"},
      {0x1p96 - 0x1p43, "79228162514264300000000000000"},  // the largest double in range
      {-0.0, "0"},
      {2.5e-29, "0"},  // below half the smallest step
      {7.5e-29, "0.0000000000000000000000000001"},
      {-1.3008074539172776e-06, "-0.00000130080745391728"},
  };
  for (const Case& c : cases) EXPECT_EQ(converted(c.x), c.expected) << c.x;
}

}  // namespace
}  // namespace zelk::stdlib::stats
