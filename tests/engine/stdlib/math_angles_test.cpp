// The angle helper the linear-algebra module uses: the quadrants, the axes,
// and no angle at the origin or for a slope beyond the decimal range.
#include <gtest/gtest.h>

#include "engine/stdlib/math/math.h"

namespace zelk::stdlib::math {
namespace {

using values::Decimal;

Decimal dec(const char* text) { return *Decimal::parse(text); }

TEST(MathAngleOf, QuadrantsAndAxes) {
  struct Row {
    const char* y;
    const char* x;
    const char* angle;  // atan2 to 28 places, from mpmath
  } const rows[] = {
      {"1", "1", "0.7853981633974483096156608458"},
      {"1", "-1", "2.3561944901923449288469825375"},
      {"-1", "-1", "-2.3561944901923449288469825375"},
      {"-1", "1", "-0.7853981633974483096156608458"},
      {"1", "0", "1.5707963267948966192313216916"},
      {"-1", "0", "-1.5707963267948966192313216916"},
      {"0", "-1", "3.1415926535897932384626433833"},
      {"0", "1", "0"},
      {"3", "4", "0.6435011087932843868028092287"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.y) + ", " + row.x);
    const std::optional<Decimal> angle = angle_of(dec(row.y), dec(row.x));
    ASSERT_TRUE(angle);
    EXPECT_EQ(angle->to_string(), row.angle);
  }
}

TEST(MathAngleOf, NoAngleAtTheOriginOrBeyondTheDecimalRange) {
  EXPECT_FALSE(angle_of(Decimal::zero(), Decimal::zero()));
  EXPECT_FALSE(angle_of(Decimal::max(), dec("0.5")));
}

}  // namespace
}  // namespace zelk::stdlib::math
