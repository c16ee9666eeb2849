// The cumulative normal distribution in double-double arithmetic.
#include "engine/stdlib/stats/normal_cdf.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/special/functions.h"

namespace zelk::stdlib::stats {

using special::DoubleDouble;
using values::Decimal;

namespace {

// Significant digits of a result.
constexpr uint32_t kResultDigits = 15;

const DoubleDouble& root_two() {
  static const DoubleDouble value = special::sqrt(DoubleDouble{2, 0});
  return value;
}

}  // namespace

DoubleDouble normal_cdf(DoubleDouble z) { return special::erfc(-(z / root_two())) * 0.5; }

values::Value normal_cdf_value(std::string_view name, const Decimal& x, const Decimal& mean, const Decimal& sd) {
  const DoubleDouble z = (special::from_decimal(x) - special::from_decimal(mean)) / special::from_decimal(sd);
  std::optional<Decimal> d = special::to_decimal(normal_cdf(z));
  if (!d) values::throw_error(values::ErrorCategory::Value, fmt::format("stats::{}'s result is out of range.", name));
  if (std::optional<Decimal> rounded = d->round_sf(kResultDigits, values::Rounding::HalfEven)) d = rounded;
  return values::Value::decimal(d->normalize());
}

}  // namespace zelk::stdlib::stats
