// The float kernels of the stats module: the normal and Student t
// distributions in 64-bit binary floating point, the estimates the members
// of normal_cdf.h and student_t.h start their Newton's steps from, and the
// way back to a decimal. Each kernel is a fixed sequence of operations:
// the 15 digits a member shows depend on the last bits, so the steps must
// not be reordered (nor contracted into fused multiply-adds).
#pragma once

#include <span>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::stdlib::stats {

// x as a decimal Value: the shortest digits that read back as x, rounded
// to 15 significant digits (ties to even; left unrounded where that cannot
// be represented) and normalized; a magnitude below the smallest decimal
// step is 0. Errors (Value): "stats::{name} has no finite result here." for
// NaN and infinities, "stats::{name}'s result is out of range." beyond the
// decimal range.
values::Value from_float(std::string_view name, double x);

// The standard normal distribution function Φ and density φ.
double norm_cdf(double x);
double norm_density(double x);

// The standard normal quantile, 0 < p < 1, to the precision of norm_cdf:
// where Student's t quantile and the normal quantile members
// (normal_cdf.h) start their Newton's steps.
double norm_inv(double p);

// The regularized incomplete beta function I_x(a, b).
double incomplete_beta(double x, double a, double b);

// Student's t distribution with df degrees of freedom: the left-tail
// probability F(t), the density and the quantile (0 < p < 1, df >= 1), in
// doubles: the estimate student_t.h starts its quantile's steps from.
double t_cdf(double t, double df);
double t_density(double t, double df);
double t_inv(double p, double df);

}  // namespace zelk::stdlib::stats
