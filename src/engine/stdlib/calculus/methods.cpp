// The numerical methods on a function of one real variable. Each evaluates
// f at a bounded number of points (every point is a run of a script
// function): the derivative at most 10 rows of 2 or 3, the integral 15 and
// 30 for each of at most 200 splits, a root 2 and at most 200 more, a
// minimum 1, at most 200 and 2 at the ends. The order of the evaluations is
// fixed, since f's first error ends the call and is what the script sees.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/calculus/calculus.h"

namespace zelk::stdlib::calculus {

using values::ErrorCategory;
using values::throw_error;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

[[noreturn]] void not_converged(std::string_view member) {
  throw_error(ErrorCategory::Value, fmt::format("calculus::{} did not converge in {} steps.", member, kMaxSteps));
}

bool same_sign(double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// The 15-point Kronrod nodes in (0, 1), largest first; every second one
// (indices 1, 3, 5) is also a node of the 7-point Gauss rule, whose other
// node is the centre.
constexpr std::array<double, 7> kKronrodNodes = {
    0.9914553711208126, 0.9491079123427585, 0.8648644233597691,  0.7415311855993945,
    0.5860872354676911, 0.4058451513773972, 0.20778495500789848,
};
constexpr std::array<double, 7> kKronrodWeights = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204, 0.104790010322250183839876322541518,
    0.140653259715525918745189590510238, 0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649,
};
constexpr double kKronrodCentreWeight = 0.209482141084727828012999174891714;
constexpr std::array<double, 3> kGaussWeights = {
    0.129484966168869693270611432679082,
    0.279705391489276667901467771423780,
    0.381830050505118944950369775488975,
};
constexpr double kGaussCentreWeight = 0.417959183673469387755102040816327;

struct Piece {
  double left, right;
  double estimate, error;
};

Piece gauss_kronrod(const Real& f, double left, double right) {
  const double centre = (left + right) / 2;
  const double half = (right - left) / 2;
  const double at_centre = f(centre);
  double kronrod = kKronrodCentreWeight * at_centre;
  double gauss = kGaussCentreWeight * at_centre;
  for (size_t k = 0; k < kKronrodNodes.size(); ++k) {
    const double below = f(centre - half * kKronrodNodes[k]);
    const double above = f(centre + half * kKronrodNodes[k]);
    const double pair = below + above;
    kronrod += kKronrodWeights[k] * pair;
    if (k % 2 == 1) gauss += kGaussWeights[k / 2] * pair;
  }
  return Piece{left, right, half * kronrod, std::fabs((kronrod - gauss) * half)};
}

}  // namespace

double derivative(const Real& f, double x, int order) {
  constexpr int kRows = 10;
  const double h = std::max(std::fabs(x), 1.0) * (order == 1 ? 0.01 : 0.1);
  // Row i holds the central difference with step h / 2^i and its
  // extrapolations; only the previous row is needed.
  std::array<double, kRows> previous{};
  std::array<double, kRows> row{};
  double first = 0;  // the first central difference, the answer of last resort
  double best = 0;
  double best_error = kInfinity;
  for (int i = 0; i < kRows; ++i) {
    const double step = h / std::ldexp(1.0, i);
    if (order == 1) {
      const double above = f(x + step);
      const double below = f(x - step);
      row[0] = (above - below) / (2 * step);
    } else {
      const double above = f(x + step);
      const double at = f(x);
      const double below = f(x - step);
      row[0] = (above - 2 * at + below) / (step * step);
    }
    if (i == 0) first = row[0];
    for (int j = 1; j <= i; ++j) {
      row[j] = row[j - 1] + (row[j - 1] - previous[j - 1]) / (std::ldexp(1.0, 2 * j) - 1);
      const double error = std::max(std::fabs(row[j] - row[j - 1]), std::fabs(row[j] - previous[j - 1]));
      if (error < best_error) {
        best = row[j];
        best_error = error;
      }
    }
    // Once the diagonal moves away by more than twice the best error, the
    // extrapolation has started to diverge.
    if (i >= 1 && std::isfinite(best_error) && std::fabs(row[i] - previous[i - 1]) > 2 * best_error) break;
    previous = row;
  }
  return std::isfinite(best_error) ? best : first;
}

double integral(const Real& f, double a, double b, double tolerance, std::string_view member) {
  if (a == b) return 0;
  std::vector<Piece> pieces;
  pieces.reserve(kMaxSteps + 1);
  pieces.push_back(gauss_kronrod(f, std::min(a, b), std::max(a, b)));
  for (int splits = 0;; ++splits) {
    double total = 0;
    double error = 0;
    for (const Piece& piece : pieces) {
      total += piece.estimate;
      error += piece.error;
    }
    if (error < 1e-300 || error <= tolerance * std::max(std::fabs(total), 1e-300)) return a > b ? -total : total;
    if (splits == kMaxSteps) not_converged(member);
    // The piece with the largest error (the last of equal ones) makes room
    // by taking the list's last piece into its place, and its halves go
    // to the end.
    size_t worst = 0;
    for (size_t i = 1; i < pieces.size(); ++i)
      if (pieces[i].error >= pieces[worst].error) worst = i;
    const Piece split = pieces[worst];
    pieces[worst] = pieces.back();
    pieces.pop_back();
    const double middle = (split.left + split.right) / 2;
    const Piece left = gauss_kronrod(f, split.left, middle);
    const Piece right = gauss_kronrod(f, middle, split.right);
    pieces.push_back(left);
    pieces.push_back(right);
  }
}

double root(const Real& f, double lo, double hi, double tolerance, std::string_view member) {
  double fa = f(lo);
  double fb = f(hi);
  if (fa == 0) return lo;
  if (fb == 0) return hi;
  if (same_sign(fa, fb))
    throw_error(
        ErrorCategory::Value,
        fmt::format("calculus::root needs f(lo) and f(hi) on opposite sides of zero; f({}) = {} and f({}) = {}.",
                    float_text(lo), float_text(fa), float_text(hi), float_text(fb)));
  // b is the best point so far, c keeps the bracket's other end, a the
  // previous b.
  double a = lo, b = hi, c = lo;
  double fc = fa;
  double d = hi - lo;
  double e = d;
  for (int steps = 0;; ++steps) {
    if (same_sign(fb, fc)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 0x1p-51 * std::fabs(b) + 0.5 * tolerance * std::max(std::fabs(b), tolerance);
    const double m = (c - b) / 2;
    if (std::fabs(m) <= tol1 || fb == 0) return b;
    if (steps == kMaxSteps) not_converged(member);
    bool bisect = true;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic interpolation, or the secant when only two
      // points are distinct.
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2 * m * s;
        q = 1 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2 * m * q * (q - r) - (b - a) * (r - 1));
        q = (q - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) q = -q;
      p = std::fabs(p);
      if (2 * p < std::min(3 * m * q - std::fabs(tol1 * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
        bisect = false;
      }
    }
    if (bisect) d = e = m;
    a = b;
    fa = fb;
    b += std::fabs(d) > tol1 ? d : std::copysign(tol1, m);
    fb = f(b);
  }
}

double minimize(const Real& f, double lo, double hi, double tolerance, double sign, std::string_view member) {
  constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
  const auto g = [&](double x) { return sign * f(x); };
  tolerance = std::max(tolerance, 1e-10);
  double a = std::min(lo, hi), b = std::max(lo, hi);
  // x the best point, w the second best, v the previous w.
  double x = a + kGolden * (b - a);
  double w = x, v = x;
  double gx = g(x);
  double gw = gx, gv = gx;
  double d = 0, e = 0;
  for (int round = 0; round < kMaxSteps; ++round) {
    const double m = (a + b) / 2;
    const double tol1 = std::fabs(x) * tolerance + 1e-12;
    const double tol2 = 2 * tol1;
    if (std::fabs(x - m) <= tol2 - (b - a) / 2) {
      // A function smallest at an end of the interval gives that end.
      const double ga = g(a);
      const double gb = g(b);
      if (gx > ga && ga <= gb) return a;
      if (gx > gb) return b;
      return x;
    }
    bool golden = true;
    if (std::fabs(e) > tol1) {
      // The parabola through x, w and v.
      const double r = (x - w) * (gx - gv);
      double q = (x - v) * (gx - gw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) p = -p;
      q = std::fabs(q);
      const double e0 = e;
      e = d;
      if (std::fabs(p) < std::fabs(0.5 * q * e0) && p > q * (a - x) && p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, m - x);
        golden = false;
      }
    }
    if (golden) {
      e = (x >= m ? a : b) - x;
      d = kGolden * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
    const double gu = g(u);
    if (gu <= gx) {
      if (u >= x) {
        a = x;
      } else {
        b = x;
      }
      v = w;
      gv = gw;
      w = x;
      gw = gx;
      x = u;
      gx = gu;
    } else {
      if (u < x) {
        a = u;
      } else {
        b = u;
      }
      if (gu <= gw || w == x) {
        v = w;
        gv = gw;
        w = u;
        gw = gu;
      } else if (gu <= gv || v == x || v == w) {
        v = u;
        gv = gu;
      }
    }
  }
  not_converged(member);
}

}  // namespace zelk::stdlib::calculus
