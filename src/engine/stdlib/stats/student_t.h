// Student's t distribution as the members show it: the distribution
// function, the density and the quantile, computed from the decimal
// arguments in double-double arithmetic, so that every one of the 15
// digits shown is right, near the centre as in the tails. In doubles the
// distribution function near t = 0 went through I_x(df/2, 1/2) at
// x = df/(df + t²), a double within 10^-16 of 1 whose distance from 1
// (what the value depends on) kept only some 8 digits: t_inv(0.49898, 1000)
// came out as -0.00255740289353603 for -0.00255740290061861. Here both
// x and 1 - x are formed from t and df directly, and the continued
// fraction runs on whichever of I_x(a, b) and I_(1-x)(b, a) converges.
#pragma once

#include <span>
#include <string_view>

#include "engine/stdlib/special/double_double.h"
#include "engine/values/decimal.h"
#include "engine/values/value.h"

namespace zelk::stdlib::stats {

// The t distribution with df degrees of freedom (df >= 1), its constant
// factor worked out once.
class StudentT {
 public:
  explicit StudentT(const values::Decimal& df);

  // P(T <= t).
  special::DoubleDouble cdf(special::DoubleDouble t) const;
  // The density at t.
  special::DoubleDouble density(special::DoubleDouble t) const;
  // P(|T| > u) for u >= 0: both tails together.
  special::DoubleDouble tails(special::DoubleDouble u) const;
  // The t with P(T <= t) = p, 0 < p < 1: Newton's steps in double-double
  // from the float estimate, on the smaller tail min(p, 1 - p) below 1/4
  // and on |p - 1/2| from there to the middle, both taken exactly from the
  // decimal p.
  special::DoubleDouble quantile(const values::Decimal& p) const;

 private:
  // I and 1 - I for I = I_x(df/2, 1/2) at x = df/(df + u²).
  struct Split {
    special::DoubleDouble outer;  // P(|T| > u)
    special::DoubleDouble inner;  // P(|T| < u)
  };
  Split split(special::DoubleDouble u) const;

  double df_binary_;
  special::DoubleDouble df_;
  special::DoubleDouble a_;  // df / 2
  // ln Γ((df + 1)/2) - ln Γ(df/2) - ln Γ(1/2): the log of 1 / B(df/2, 1/2).
  special::DoubleDouble log_scale_;
};

// The t-test's statistic and its degrees of freedom from the two samples'
// decimals (kind 1 paired, 2 equal variance, 3 unequal variance), with the
// sums, means and squares in double-double. Kind 1 with differences that
// do not vary: "stats::t_test's differences don't vary.".
struct TStatistic {
  special::DoubleDouble t;
  special::DoubleDouble df;
};
TStatistic t_statistic(std::span<const values::Decimal> a, std::span<const values::Decimal> b, int kind);

}  // namespace zelk::stdlib::stats
