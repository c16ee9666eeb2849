#!/usr/bin/env python3
"""Writes the table of stats member calls that stats_oracle_test.cpp runs.

Each line has four tab-separated fields: the member, its arguments separated
by spaces, the expected result and a reference value ("-" when none).

- Arguments: a list "[1.5,2,-3]" (elements without a "." are ints), an int,
  a decimal, a percent "95%" or a boolean "true"/"false".
- Expected: the result's plain normalized text, "[a,b]" for linest, or
  "error: MESSAGE" (a result too large for the decimal type gives the
  overflow message).

Descriptive members (variance, correl, regression, percentile, ...) are
computed with fractions, each operation of the kernel rounded to the
decimal type on its own, in the kernel's order: the decimal type keeps a
96-bit mantissa and a scale of 0..28, and a result that needs more is
rounded half to even to the largest scale <= 28 at which it fits (`fit`).
Rounding once at the end would give other last digits (the sample variance
of 3, 5, 11 is 17.333333333333333333333333334, not ...333).

The distribution members show every one of their digits right: the normal
members (norm_s_dist and norm_dist, cumulative or not, and the quantiles
norm_s_inv and norm_inv) and Student's t (t_dist, t_inv, margin_of_error
and t_test). Their expected text is mpmath's value at 60 digits or more,
from the decimal arguments themselves, correctly rounded to the 15 digits
shown; a value within a hair of a rounding tie is left out. The reference
is the same value as a double, with a tolerance of 10^-14 of it.

The operands come from a fixed seed, so the table is the same on every run.

Usage: gen_stats_cases.py OUTPUT
"""
import math
import random
import sys
from decimal import ROUND_HALF_EVEN, Context, Decimal
from fractions import Fraction

import mpmath
from scipy import stats as scipy_stats

SEED = 20261219
MAX = 2**96 - 1
MAX_SCALE = 28
OVERFLOW = "The result is too large to represent."

rng = random.Random(SEED)
rows = []


class Refused(Exception):
    """A member's run-time error, with its message."""


def emit(member, args, expected, reference="-", tolerance="-"):
    rows.append("\t".join([member, " ".join(args), expected, reference, tolerance]))


# ---- the decimal type, one operation at a time ---------------------------------

def fit(v):
    """v rounded half to even at the largest scale <= 28 whose mantissa fits."""
    for t in range(MAX_SCALE, -1, -1):
        m = round(abs(v) * 10**t)  # a Fraction rounds half to even
        if m <= MAX:
            return Fraction(-m if v < 0 else m, 10**t)
    raise Refused(OVERFLOW)


def add(a, b):
    return fit(a + b)


def sub(a, b):
    return fit(a - b)


def mul(a, b):
    return fit(a * b)


def div(a, b):
    if b == 0:
        raise Refused("Cannot divide by zero.")
    return fit(a / b)


def sqrt(v):
    """The square root correctly rounded (half to even) at the largest scale
    whose mantissa fits."""
    for t in range(MAX_SCALE, -1, -1):
        n = v * 10**(2 * t)
        floor = math.isqrt(n.numerator // n.denominator)
        # Compare the root with floor + 1/2 exactly: (2 floor + 1)^2 against 4n.
        half = Fraction((2 * floor + 1) ** 2, 4)
        m = floor + 1 if n > half or (n == half and floor % 2 == 1) else floor
        if m <= MAX:
            return Fraction(m, 10**t)
    raise Refused(OVERFLOW)


def round_places(v, places):
    return Fraction(round(v * 10**places), 10**places)


def text(v):
    """The plain normalized text of a value with a terminating expansion."""
    d = Context(prec=200).divide(Decimal(v.numerator), Decimal(v.denominator))
    s = format(d.normalize(Context(prec=200)), "f")
    return "0" if s in ("0", "-0") else s


# ---- the descriptive kernels, in the members' order ---------------------------

def total(values):
    s = Fraction(0)
    for v in values:
        s = add(s, v)
    return s


def mean(values):
    return div(total(values), Fraction(len(values)))


def variance_over(values, ddof, name):
    if len(values) < ddof + 1:
        raise Refused(f"stats::{name} needs at least {ddof + 1} values.")
    m = mean(values)
    ss = Fraction(0)
    for v in values:
        d = sub(v, m)
        ss = add(ss, mul(d, d))
    return div(ss, Fraction(len(values) - ddof))


def covariance(xs, ys, ddof):
    mx, my = mean(xs), mean(ys)
    s = Fraction(0)
    for x, y in zip(xs, ys):
        s = add(s, mul(sub(x, mx), sub(y, my)))
    return div(s, Fraction(len(xs) - ddof))


def pairs(xs, ys, name):
    if len(xs) != len(ys):
        raise Refused(f"stats::{name} needs two sequences of the same length ({len(xs)} vs {len(ys)}).")
    if len(xs) < 2:
        raise Refused(f"stats::{name} needs at least 2 pairs.")


def correl(xs, ys):
    pairs(xs, ys, "correl")
    sx = sqrt(covariance(xs, xs, 0))
    sy = sqrt(covariance(ys, ys, 0))
    spread = mul(sx, sy)
    if spread == 0:
        raise Refused("stats::correl needs values that vary.")
    return round_places(div(covariance(xs, ys, 0), spread), 27)


def rsq(ys, xs):
    pairs(ys, xs, "rsq")
    c = covariance(xs, ys, 0)
    vx = covariance(xs, xs, 0)
    vy = covariance(ys, ys, 0)
    if vx == 0 or vy == 0:
        raise Refused("stats::rsq needs values that vary.")
    return round_places(div(mul(c, c), mul(vx, vy)), 27)


def regression(ys, xs, name):
    pairs(ys, xs, name)
    mx, my = mean(xs), mean(ys)
    sxx = Fraction(0)
    for x in xs:
        d = sub(x, mx)
        sxx = add(sxx, mul(d, d))
    if sxx == 0:
        raise Refused(f"stats::{name} needs x values that aren't all the same.")
    sxy = Fraction(0)
    for x, y in zip(xs, ys):
        sxy = add(sxy, mul(sub(x, mx), sub(y, my)))
    slope = div(sxy, sxx)
    return slope, sub(my, mul(slope, mx))


def percentile(values, p, name):
    if not values:
        raise Refused(f"stats::{name} of no values.")
    if p < 0 or p > 1:
        raise Refused(f"stats::{name} needs a fraction from 0 to 1 (or 0% to 100%).")
    v = sorted(values)
    n = len(v)
    r = mul(p, Fraction(n - 1))
    whole = Fraction(math.floor(r))
    lo = int(whole)
    hi = min(lo + 1, n - 1)
    return add(v[lo], mul(sub(v[hi], v[lo]), sub(r, whole)))


# ---- operands -------------------------------------------------------------------

def number_text(v):
    return text(v)


def list_arg(values):
    return "[" + ",".join(values) + "]"


def operand():
    """Mostly everyday figures; now and then long fractions or huge values."""
    r = rng.random()
    if r < 0.35:
        return str(rng.randint(-60, 60))
    if r < 0.75:
        return f"{rng.randint(-99999, 99999) / 100:.2f}"
    if r < 0.9:
        places = rng.randint(3, 12)
        return f"{rng.uniform(-1000, 1000):.{places}f}"
    if r < 0.97:
        return str(rng.randint(1, 10**rng.randint(13, 16)))
    return "0." + "".join(str(rng.randint(0, 9)) for _ in range(28))


def operands(n):
    return [operand() for _ in range(n)]


def values_of(texts):
    return [Fraction(Decimal(t)) for t in texts]


def outcome(compute):
    try:
        return compute()
    except Refused as e:
        return "error: " + str(e)


# Lists whose means do not terminate, so every step rounds.
FIXED_LISTS = [
    ["3", "5", "11"], ["1", "2", "2"], ["0.1", "0.2", "0.4"], ["10", "20", "21", "1"],
    ["1.0", "2.0", "3.0", "4.0"], ["2", "4", "4", "4", "5", "5", "7", "9"], ["7"],
    ["79228162514264337593543950335", "-79228162514264337593543950335"],
    ["39614081257132168796771975167", "39614081257132168796771975168"],
]


def descriptive_cases(n):
    lists = FIXED_LISTS + [operands(rng.randint(1, 12)) for _ in range(n)]
    for texts in lists:
        xs = values_of(texts)
        arg = list_arg(texts)
        for name, ddof in (("variance", 0), ("variance_sample", 1)):
            emit(name, [arg], outcome(lambda: text(variance_over(xs, ddof, name))))
        for name, ddof in (("stdev", 0), ("stdev_sample", 1)):
            emit(name, [arg], outcome(lambda: text(sqrt(variance_over(xs, ddof, name)))))
        for p in ("0", "1", "0.25", "0.5", "0.9", f"0.{rng.randint(1, 999999):06d}"):
            emit("percentile", [arg, p], outcome(lambda: text(percentile(xs, Fraction(Decimal(p)), "percentile"))))


def paired_cases(n):
    # Lists of one length; y often follows x, so the correlations are near 1.
    cases = [(["1", "2", "3"], ["2", "4", "6"]), (["3", "5", "11"], ["1", "2", "2"]),
             (["1", "2", "3"], ["1", "1", "1"]), (["4", "4"], ["1", "2"]), (["1"], ["2"]),
             (["1", "2"], ["1", "2", "3"])]
    for _ in range(n):
        k = rng.randint(2, 10)
        xs = operands(k)
        if rng.random() < 0.5:
            ys = [text(fit(Fraction(Decimal(x)) * Fraction(rng.randint(-30, 30), 7) + Fraction(rng.randint(-9, 9))))
                  for x in xs]
        else:
            ys = operands(k)
        cases.append((xs, ys))
    for a_texts, b_texts in cases:
        a, b = values_of(a_texts), values_of(b_texts)
        args = [list_arg(a_texts), list_arg(b_texts)]

        def cov(name, ddof):
            pairs(a, b, name)
            return text(covariance(a, b, ddof))

        emit("covariance", args, outcome(lambda: cov("covariance", 0)))
        emit("covariance_sample", args, outcome(lambda: cov("covariance_sample", 1)))
        emit("correl", args, outcome(lambda: text(correl(a, b))))
        emit("rsq", args, outcome(lambda: text(rsq(a, b))))
        emit("slope", args, outcome(lambda: text(regression(a, b, "slope")[0])))
        emit("intercept", args, outcome(lambda: text(regression(a, b, "intercept")[1])))
        emit("linest", args, outcome(lambda: "[{},{}]".format(*map(text, regression(a, b, "linest")))))
        x_text = operand()

        def forecast():
            slope, intercept = regression(a, b, "forecast_linear")
            return text(add(intercept, mul(slope, Fraction(Decimal(x_text)))))

        emit("forecast_linear", [x_text] + args, outcome(forecast))


# ---- the true values ----------------------------------------------------------------

mpmath.mp.dps = 40


def ref(v):
    return repr(float(v))


# ---- the normal distribution function, correctly rounded -----------------------------

# How near a rounding tie of its shown digits a true value may lie and still
# have a row: the member computes to about 10^-25, relative.
TIE_MARGIN = mpmath.mpf(10) ** -22
exact_rng = random.Random(SEED + 1)


def shown_exactly(value):
    """The decimal type's text of the true value: at the largest scale up to
    28 that fits, then rounded once to 15 significant digits, half to even."""
    fitted = fit(Fraction(Decimal(mpmath.nstr(value, 60, min_fixed=-100, max_fixed=100))))
    rounded = Context(prec=15, rounding=ROUND_HALF_EVEN).plus(Decimal(text(fitted)))
    return text(Fraction(rounded))


def near_tie(value):
    """Whether value lies within TIE_MARGIN of a tie of the digits it shows."""
    value = abs(value)
    if value == 0:
        return False
    digits = min(15, 29 + int(mpmath.floor(mpmath.log10(value))))
    if digits < 1:
        return False
    scaled = value * mpmath.mpf(10) ** (digits - 1 - mpmath.floor(mpmath.log10(value)))
    return abs(scaled - mpmath.floor(scaled) - mpmath.mpf("0.5")) < TIE_MARGIN * scaled


def exact_normal_row(member, args, x, mean="0", sd="1", density=False):
    """A row whose expected text is the true Φ((x - mean)/sd), or with
    density the true density there, φ((x - mean)/sd)/sd."""
    with mpmath.workdps(60):
        x, mean, sd = mpmath.mpf(x), mpmath.mpf(mean), mpmath.mpf(sd)
        value = mpmath.npdf(x, mean, sd) if density else mpmath.ncdf((x - mean) / sd)
        if near_tie(value):
            return
        emit(member, args, shown_exactly(value), ref(value), repr(float(value) * 1e-14 + 5e-29))


def mp_quantile(p_text):
    """The z with Φ(z) = p, at 80 digits: erfinv's value made exact by
    Newton's steps on the smaller tail, taken exactly from the decimal."""
    p = Decimal(p_text)
    tail = min(p, 1 - p)
    with mpmath.workdps(80):
        q = mpmath.mpf(str(tail))
        z = mpmath.sqrt(2) * mpmath.erfinv(2 * q - 1)
        for _ in range(4):
            z -= (mpmath.ncdf(z) - q) / mpmath.npdf(z)
        return +z if p < Decimal("0.5") else -z


# A norm_inv row is left out where mean + sd · z cancels: the quantile's own
# last digits (it is found to about 10^-25) would then show.
CANCELLATION = mpmath.mpf(10) ** -3


def exact_quantile_row(member, args, p, mean="0", sd="1"):
    """A quantile row whose expected text is the true mean + sd · z(p)."""
    with mpmath.workdps(80):
        spread = mpmath.mpf(sd) * mp_quantile(p)
        value = mpmath.mpf(mean) + spread
        if near_tie(value) or abs(value) < CANCELLATION * (abs(mpmath.mpf(mean)) + abs(spread)):
            return
        emit(member, args, shown_exactly(value), ref(value), repr(abs(float(value)) * 1e-14 + 5e-29))


def tail_probability():
    """A probability in the lower tail, from 10^-28 to 0.25, its exponent
    drawn evenly, with up to 8 significant digits within the decimal's 28
    places."""
    exponent = exact_rng.randint(1, 28)
    digits = min(exact_rng.randint(1, 8), 29 - exponent)
    mantissa = exact_rng.randint(10 ** (digits - 1), 10**digits - 1)
    p = Decimal(mantissa).scaleb(-(exponent + digits - 1))
    return format(min(p, Decimal("0.25")), "f")


def exact_quantile_cases():
    """A few hundred quantiles, most in the tails (both of them, the upper
    as 1 - p exactly), some near the middle, and norm_inv over the same."""
    ps = ["0.0001", "0.00005", "0.0000000000000000000000000001", "0.9999999999999999999999999999",
          "0.5", "0.5000000000000000000000000001", "0.4999999999999999999999999999", "0.25", "0.2499999999",
          "0.75", "0.7500000001", "0.025", "0.975", "0.001", "0.999", "0.0000000001", "0.9999999999",
          "0.00000000000000000001", "0.99999999999999999999", "0.5000001", "0.3", "0.7"]
    for _ in range(120):
        p = tail_probability()
        ps.append(p if exact_rng.random() < 0.5 else format(1 - Decimal(p), "f"))
    ps += [f"{exact_rng.uniform(0.02, 0.98):.{exact_rng.randint(2, 12)}f}" for _ in range(40)]
    for p in ps:
        exact_quantile_row("norm_s_inv", [p], p)
    for _ in range(100):
        p = tail_probability()
        p = p if exact_rng.random() < 0.5 else format(1 - Decimal(p), "f")
        mt, st = f"{exact_rng.uniform(-1000, 1000):.{exact_rng.randint(0, 4)}f}", f"{exact_rng.uniform(0.01, 50):.3f}"
        exact_quantile_row("norm_inv", [p, mt, st], p, mt, st)
    for p in ["0", "1", "-0.25", "1.0000000000000000000000000001", "1.5"]:
        emit("norm_s_inv", [p], "error: stats::norm_s_inv needs 0 < p < 1.")
    for p, sd in [("0", "1"), ("1", "1"), ("0.5", "0"), ("0.5", "-2")]:
        emit("norm_inv", [p, "3", sd], "error: stats::norm_inv needs 0 < p < 1 and a positive standard deviation.")


def exact_normal_cases():
    """A few hundred points of z in [-38, 38], most where the lower tail used
    to lose digits (about -4.24 to -3), and norm_dist over the same range."""
    zs = ["-3.7259", "-38", "38", "-37.99", "-11", "-10.5", "-8.3", "-5", "-4.2426", "-4.2427", "-4.24", "-3.0001",
          "-3", "-2.9999", "-2.5", "-1", "-0.0000000001", "0.0000000001", "1", "2.5", "3", "4.2426", "5", "8.3", "9"]
    zs += [f"{exact_rng.uniform(-4.3, -2.9):.{exact_rng.randint(2, 6)}f}" for _ in range(150)]
    zs += [f"{exact_rng.uniform(-38, 38):.{exact_rng.randint(1, 6)}f}" for _ in range(100)]
    zs += [f"{exact_rng.uniform(-12, 9):.{exact_rng.randint(1, 8)}f}" for _ in range(60)]
    for z in zs:
        exact_normal_row("norm_s_dist", [z, "true"], z)
    for _ in range(80):
        mt, st = f"{exact_rng.uniform(-100, 100):.2f}", f"{exact_rng.uniform(0.1, 30):.3f}"
        zt = exact_rng.uniform(-12, 8)
        xt = f"{Decimal(mt) + Decimal(st) * Decimal(repr(zt)):.{exact_rng.randint(1, 5)}f}"
        exact_normal_row("norm_dist", [xt, mt, st, "true"], xt, mt, st)


density_rng = random.Random(SEED + 2)


def exact_density_cases():
    """Some five hundred densities: z whole or nearly so far from a mean
    whose own digits a binary z loses (a mean of a million and an sd of
    0.025), means within ±100 with every kind of spread, z out to where the
    density is a few units of the decimal's last place, and norm_s_dist
    over the same z."""
    fixed = [("999999.9", "1000000", "0.025"), ("0", "0", "1"), ("1", "0", "1"), ("-4", "0", "1"),
             ("12.3456789", "12.3456788", "0.0000001"), ("0", "0", "0.0000000000000000000000000001"),
             ("0.0000000000000000000000000001", "0", "0.0000000000000000000000000001"),
             ("123456789012345678901234567.8", "123456789012345678901234567.7", "0.1"), ("-38", "0", "1"),
             ("11.3", "0", "1"), ("-11.4", "0", "1"), ("5", "4", "1000000")]
    for xt, mt, st in fixed:
        exact_normal_row("norm_dist", [xt, mt, st, "false"], xt, mt, st, density=True)
        exact_normal_row("norm_dist", [xt, mt, st, "true"], xt, mt, st)
    for _ in range(100):
        mean = Decimal(density_rng.randint(-10**7, 10**7)) / 10
        sd = Decimal(density_rng.randint(1, 1000)) / 1000
        z = Decimal(density_rng.randint(-600, 600)) / 100
        xt, mt, st = format(mean + sd * z, "f"), format(mean, "f"), format(sd, "f")
        exact_normal_row("norm_dist", [xt, mt, st, "false"], xt, mt, st, density=True)
    for _ in range(260):
        places = density_rng.randint(0, 6)
        mt = f"{density_rng.uniform(-100, 100):.{places}f}"
        st = f"{density_rng.uniform(0.001, 40):.{density_rng.randint(1, 6)}f}"
        zt = density_rng.uniform(-9, 9)
        xt = f"{Decimal(mt) + Decimal(st) * Decimal(repr(zt)):.{density_rng.randint(0, 8)}f}"
        exact_normal_row("norm_dist", [xt, mt, st, "false"], xt, mt, st, density=True)
    for _ in range(140):
        zt = f"{density_rng.uniform(-12, 12):.{density_rng.randint(1, 10)}f}"
        exact_normal_row("norm_s_dist", [zt, "false"], zt, density=True)


def z_texts():
    # Each side of the three regions of the normal distribution function.
    edges = ["-4.2426", "-4.2427", "-4.25", "-4.24", "4.2426", "4.2427", "-3", "3", "0", "-0.5", "-38.5", "-9"]
    return edges + [f"{rng.uniform(-9, 9):.{rng.randint(1, 4)}f}" for _ in range(60)]


def p_texts():
    edges = ["0.5", "0.975", "0.025", "0.02425", "0.02424", "0.97575", "0.97576", "0.0000000001", "0.9999999999",
             "0.001", "0.999"]
    places = [rng.randint(2, 8) for _ in range(40)]
    return edges + [f"{rng.randint(1, 10**k - 1) / 10**k:.{k}f}" for k in places]


def distribution_cases():
    for z in z_texts():
        exact_normal_row("norm_s_dist", [z, "true"], z)
        exact_normal_row("norm_s_dist", [z, "false"], z, density=True)
    for _ in range(30):
        xt, mt, st = (f"{rng.uniform(-50, 50):.2f}", f"{rng.uniform(-50, 50):.2f}", f"{rng.uniform(0.5, 30):.3f}")
        exact_normal_row("norm_dist", [xt, mt, st, "true"], xt, mt, st)
        exact_normal_row("norm_dist", [xt, mt, st, "false"], xt, mt, st, density=True)
    for pt in p_texts():
        exact_quantile_row("norm_s_inv", [pt], pt)
        mt, st = f"{rng.uniform(-100, 100):.1f}", f"{rng.uniform(0.1, 20):.2f}"
        exact_quantile_row("norm_inv", [pt, mt, st], pt, mt, st)
    t_cases()


# ---- Student's t, correctly rounded ------------------------------------------------

def mp_t_tails(u, df):
    """P(|T| > u) for u >= 0, on the side of the incomplete beta function
    that converges: I_x(df/2, 1/2) far out, 1 - I_y(1/2, df/2) near 0."""
    u, df = mpmath.mpf(u), mpmath.mpf(df)
    if u == 0:
        return mpmath.mpf(1)
    x, y = df / (df + u * u), u * u / (df + u * u)
    if x < y:
        return mpmath.betainc(df / 2, mpmath.mpf(1) / 2, 0, x, regularized=True)
    return 1 - mpmath.betainc(mpmath.mpf(1) / 2, df / 2, 0, y, regularized=True)


def mp_t_left(t, df):
    t = mpmath.mpf(t)
    tails = mp_t_tails(abs(t), df)
    return tails / 2 if t <= 0 else 1 - tails / 2


def mp_t_quantile(p_text, df_text):
    """The t with P(T <= t) = p at 60 digits, on the tail's logarithm far
    out and on the distribution function near the middle."""
    p, df = mpmath.mpf(p_text), mpmath.mpf(df_text)
    tail = min(p, 1 - p)
    start = abs(scipy_stats.t.ppf(float(tail), float(df)))
    if tail < mpmath.mpf("0.25"):
        u = mpmath.findroot(lambda u: mpmath.log(mp_t_tails(u, df) / 2) - mpmath.log(tail), start,
                            tol=mpmath.mpf(10) ** -55, verify=False)
    else:
        u = mpmath.findroot(lambda u: (1 - mp_t_tails(u, df)) / 2 - (mpmath.mpf(1) / 2 - tail), start,
                            tol=mpmath.mpf(10) ** -55, verify=False)
    return u if p > mpmath.mpf("0.5") else -u


def exact_t_row(member, args, value):
    """A Student's t row whose expected text is the true value, correctly
    rounded; a value within a hair of a rounding tie has no row."""
    if near_tie(value):
        return
    emit(member, args, shown_exactly(value), ref(value), repr(abs(float(value)) * 1e-14 + 5e-29))


def t_cases():
    """Every digit of Student's t right: near the middle (where the double
    kernels kept some 8 of 15), in the tails, for small and large and
    fractional degrees of freedom."""
    dfs = ["1", "1.5", "2", "3", "4.5", "5", "10", "30", "100", "1000", "309", "50000.5"]
    with mpmath.workdps(60):
        for dft in dfs:
            for tt in ["0", "1", "-1", "2", "-2.5", "0.25", "0.0000072041", "-0.0000015208", "-40"] + \
                      [f"{rng.uniform(-8, 8):.3f}" for _ in range(6)]:
                density = mpmath.gamma((mpmath.mpf(dft) + 1) / 2) / mpmath.gamma(mpmath.mpf(dft) / 2) / \
                    mpmath.sqrt(mpmath.pi * mpmath.mpf(dft)) * \
                    (1 + mpmath.mpf(tt) ** 2 / mpmath.mpf(dft)) ** (-(mpmath.mpf(dft) + 1) / 2)
                exact_t_row("t_dist", [tt, dft, "true"], mp_t_left(tt, dft))
                exact_t_row("t_dist", [tt, dft, "false"], density)
            for pt in ["0.975", "0.95", "0.5", "0.05", "0.995", "0.9", "0.49898", "0.53822", "0.5000001",
                       "0.0000000001", "0.99999999999999999999"] + \
                      [f"{rng.uniform(0.001, 0.999):.{rng.randint(3, 9)}f}" for _ in range(3)]:
                exact_t_row("t_inv", [pt, dft], mp_t_quantile(pt, dft))
        for _ in range(25):
            texts = [f"{rng.uniform(0, 100):.{rng.randint(0, 2)}f}" for _ in range(rng.randint(2, 12))]
            conf = rng.choice(["95%", "0.95", "90%", "99%", "0.5", "80%"])
            xs = values_of(texts)
            n = len(xs)
            # The member takes the standard deviation as the decimal's square
            # root of the decimal variance, both rounded to the type.
            sd = sqrt(variance_over(xs, 1, "margin_of_error"))
            c = Decimal(conf.rstrip("%")) / (100 if conf.endswith("%") else 1)
            q = mp_t_quantile(str((1 + c) / 2), str(n - 1))
            exact_t_row("margin_of_error", [list_arg(texts), conf],
                        q * mpmath.mpf(sd.numerator) / sd.denominator / mpmath.sqrt(n))
        samples = [(["1", "2", "3", "4"], ["2", "3", "4", "5"])]
        for _ in range(40):
            k = rng.randint(2, 10)
            a = [f"{rng.uniform(0, 50):.{rng.randint(0, 2)}f}" for _ in range(k)]
            b = [f"{rng.uniform(0, 50) + rng.uniform(-5, 15):.{rng.randint(0, 2)}f}"
                 for _ in range(k if rng.random() < 0.6 else rng.randint(2, 10))]
            samples.append((a, b))
        for a_texts, b_texts in samples:
            for kind in (1, 2, 3):
                if kind == 1 and len(a_texts) != len(b_texts):
                    continue
                for tails in (1, 2):
                    try:
                        value = exact_t_test(a_texts, b_texts, tails, kind)
                    except Refused as e:
                        emit("t_test", [list_arg(a_texts), list_arg(b_texts), str(tails), str(kind)], "error: " + str(e))
                        continue
                    exact_t_row("t_test", [list_arg(a_texts), list_arg(b_texts), str(tails), str(kind)], value)


def exact_t_test(a_texts, b_texts, tails, kind):
    """The t-test's probability from the decimals themselves."""
    a = [mpmath.mpf(x) for x in a_texts]
    b = [mpmath.mpf(x) for x in b_texts]
    na, nb = len(a), len(b)
    if kind == 1:
        d = [x - y for x, y in zip(a, b)]
        m = sum(d) / na
        v = sum((x - m) ** 2 for x in d) / (na - 1)
        if v == 0:
            raise Refused("stats::t_test's differences don't vary.")
        t, df = m / mpmath.sqrt(v / na), na - 1
    else:
        m1, m2 = sum(a) / na, sum(b) / nb
        ss1, ss2 = sum((x - m1) ** 2 for x in a), sum((x - m2) ** 2 for x in b)
        if kind == 2:
            t = (m1 - m2) / mpmath.sqrt((ss1 + ss2) / (na + nb - 2) * (mpmath.mpf(1) / na + mpmath.mpf(1) / nb))
            df = na + nb - 2
        else:
            va, vb = ss1 / (na - 1) / na, ss2 / (nb - 1) / nb
            t = (m1 - m2) / mpmath.sqrt(va + vb)
            df = (va + vb) ** 2 / (va ** 2 / (na - 1) + vb ** 2 / (nb - 1))
    return tails * mp_t_tails(abs(t), df) / 2


def main():
    descriptive_cases(120)
    paired_cases(120)
    distribution_cases()
    exact_normal_cases()
    exact_quantile_cases()
    exact_density_cases()
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
