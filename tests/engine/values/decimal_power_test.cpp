// An amount times a power of a decimal, rounded once: every row's expected
// text is the exact product (Python's fractions) rounded half to even at the
// largest scale the decimal holds.
#include "engine/values/decimal_power.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::values {
namespace {

Decimal decimal(const char* text) { return *Decimal::parse(text); }

std::string shown(const std::optional<Decimal>& d) { return d ? d->normalize().to_string() : "none"; }

TEST(DecimalPower, AnAmountTimesAPowerIsRoundedOnce) {
  const struct {
    const char* x;
    const char* base;
    int64_t exponent;
    const char* product;
  } cases[] = {
      {"1000", "1.1", 2, "1210"},
      {"5", "0.5", 3, "0.625"},
      {"7", "3", 40, "85103658213398501607"},
      // A power far below 1 or far above it, applied whole: each formed on
      // its own would keep fewer digits than the product shows, or none.
      {"31521.31", "0.8156", -273, "46272609109545659314399919309"},
      {"-2.5", "1.0001", 100000, "-55038.640121380496614253641454"},
      {"0.0000001", "1.2", 400, "4704336932162289520655270.9971"},
      {"123.45", "1.01", -5000, "0.0000000000000000000305226461"},
      // Below the last place, and beyond the range.
      {"1", "0.7", 200, "0"},
      {"1", "1.2", 400, "none"},
      {"1", "1.5", INT64_MIN, "0"},
      {"1", "1.5", INT64_MAX, "none"},
      // Nothing to apply, and no power of a base of 0 or below.
      {"3.25", "0.9", 0, "3.25"},
      {"0", "1.2", 400, "0"},
      {"1", "0", 2, "none"},
      {"1", "-1.5", 2, "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(times_power(decimal(c.x), decimal(c.base), c.exponent)), c.product)
        << c.x << " × " << c.base << " ** " << c.exponent;
}

}  // namespace
}  // namespace zelk::values
