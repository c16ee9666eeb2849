#!/usr/bin/env python3
"""Writes the table of math-module cases that math_oracle_test.cpp checks.

Each line is: member, its arguments, the expected display and a check of
the value itself, all tab-separated:

    member  arg...  expected  truth  tolerance

The expected display is what the member's value shows in the test's plain
form (a decimal with all the digits of its scale, an int, n/d for a
fraction, [a, b] for an array; quantities by their amount), or the error
headline ("ValueError: ..."). It comes from a second implementation of the
members' steps on a model of the decimal type, in which every operation is
rounded the way the type rounds it (see `fit`): the members compute with
rounded steps, so a correctly rounded value would not match them.

`truth` is the value from mpmath, to 40 digits ("-" where there is none),
and `tolerance` how far the member may be from it (relative above 1,
absolute below): it catches a fault that both implementations would share.
mpmath works at 60 digits: at 40, tan next to its pole and the logarithm
next to 1 lose digits that the decimal type keeps.

An argument is a decimal when it has a point or does not fit 64 bits, an
int otherwise, and a list of them between brackets ("[1,2,3]", "[]").

Usage: gen_math_cases.py OUTPUT
"""
import math
import random
import sys
from decimal import ROUND_FLOOR, ROUND_HALF_EVEN, ROUND_HALF_UP, Context
from decimal import Decimal as PyDecimal
from fractions import Fraction

import mpmath

from decimal_model import I64_MAX, I64_MIN, MAX_MANTISSA, MAX_SCALE, Failure, exact_scale, fit_fraction, overflow

mpmath.mp.dps = 60

SEED = 20261213

rng = random.Random(SEED)
rows = []


# ---- the decimal type ------------------------------------------------------------

class D:
    """A value of the decimal type: the exact value and its scale."""

    def __init__(self, v, s):
        self.v, self.s = Fraction(v), s

    @staticmethod
    def of(text):
        d = PyDecimal(text)
        return D(Fraction(d), max(-d.as_tuple().exponent, 0))

    def text(self):
        m = abs(self.v) * 10**self.s
        assert m.denominator == 1
        digits = str(m.numerator).rjust(self.s + 1, "0")
        body = digits if self.s == 0 else digits[:-self.s] + "." + digits[-self.s:]
        return ("-" if self.v < 0 else "") + body

    def is_zero(self):
        return self.v == 0

    def neg(self):
        return D(-self.v, self.s)

    def abs(self):
        return D(abs(self.v), self.s)

    def normalize(self):
        return fit(self.v, min(exact_scale(self.v), self.s))

    def round_dp(self, places, rounding):
        if places >= self.s:
            return self
        q = PyDecimal(self.text()).quantize(PyDecimal(1).scaleb(-places), rounding=rounding,
                                            context=Context(prec=100))
        return fit(Fraction(q), places)

    def floor(self):
        return fit(Fraction(math.floor(self.v)), self.s)

    def to_i64(self):
        n = math.trunc(self.v)
        return n if I64_MIN <= n <= I64_MAX else None


def fit(v, natural):
    """v as a value of the type (see decimal_model.fit_fraction)."""
    return D(*fit_fraction(v, natural))


def add(a, b):
    return fit(a.v + b.v, max(a.s, b.s))


def sub(a, b):
    return fit(a.v - b.v, max(a.s, b.s))


def mul(a, b):
    return fit(a.v * b.v, a.s + b.s)


def div(a, b):
    if b.v == 0:
        raise Failure("DivisionByZero", "Cannot divide by zero.")
    q = a.v / b.v
    return fit(q, max(a.s - b.s, 0, exact_scale(q)))


def integer(n):
    return D(n, 0)


ONE, TWO, THREE = integer(1), integer(2), integer(3)
PI = D.of("3.1415926535897932384626433833")
HALF_PI = D.of("1.5707963267948966192313216916")


def mp_of(d):
    return mpmath.mpf(d.text())


def from_mp(x):
    """An inexact function value, correctly rounded at the largest scale."""
    man, exp = x.man_exp  # the magnitude's
    v = Fraction(man) * Fraction(2)**exp
    return fit(-v if x < 0 else v, MAX_SCALE)


def d_sqrt(x):
    if x.v == 0:
        return D(0, (x.s + 1) // 2)
    root = PyDecimal(x.text()).sqrt(Context(prec=80))
    fr = Fraction(root)
    if fr * fr == x.v:
        return fit(fr, max(exact_scale(fr), (x.s + 1) // 2))
    return from_mp(mpmath.sqrt(mp_of(x)))


def d_exp(x):
    """None where the decimal type's exponential has no value."""
    if x.v == 0:
        return ONE
    if x.v > 67:
        return None
    if x.v < -66:
        return D(0, MAX_SCALE)
    try:
        return from_mp(mpmath.exp(mp_of(x)))
    except Failure:
        return None


def d_ln(x):
    if x.v <= 0:
        return None
    if x.v == 1:
        return D(0, 0)
    return from_mp(mpmath.log(mp_of(x)))


def d_sin(x):
    return D(0, 0) if x.v == 0 else from_mp(mpmath.sin(mp_of(x)))


def d_cos(x):
    return ONE if x.v == 0 else from_mp(mpmath.cos(mp_of(x)))


def d_tan(x):
    if x.v == 0:
        return D(0, 0)
    try:
        return from_mp(mpmath.tan(mp_of(x)))
    except Failure:
        return None


def d_powi(x, n):
    """Only what log's exact test needs: whether x^n equals a value."""
    if n >= 0:
        return fit(x.v**n, x.s * n) if abs(n) < 400 else None
    p = x.v**n
    return fit(p, exact_scale(p)) if abs(n) < 400 else None


# ---- the members' steps ----------------------------------------------------------

def value_failure(message):
    return Failure("Value", message)


def too_large(name):
    return Failure("Overflow", f"math::{name}'s result is too large to represent.")


def tenth(places):
    return D(Fraction(1, 10**places), places)


def atan(x):
    if x.is_zero():
        return D(0, 0)
    if abs(x.v) > 1:
        quarter = HALF_PI.neg() if x.v < 0 else HALF_PI
        return sub(quarter, atan(div(ONE, x)))
    t, k = x, 0
    while abs(t.v) > Fraction(1, 100):
        t = div(t, add(ONE, d_sqrt(add(ONE, mul(t, t)))))
        k += 1
    total, power = t, t
    minus_square = mul(t, t).neg()
    for i in range(3, 400, 2):
        power = mul(power, minus_square)
        term = div(power, integer(i))
        if abs(term.v) < Fraction(1, 10**28):
            break
        total = add(total, term)
    return mul(total, integer(2**k))


def refined_atan(x):
    a = atan(x)
    for _ in range(3):
        s, c = d_sin(a), d_cos(a)
        try:
            d = add(c, mul(x, s))
            if d.is_zero():
                break
            a = sub(a, div(sub(s, mul(x, c)), d))
        except Failure:
            break
    return a


def asin(x):
    if abs(x.v) > 1:
        raise value_failure("asin() and acos() need -1 ≤ x ≤ 1.")
    if abs(x.v) == 1:
        return mul(x, HALF_PI)
    return refined_atan(div(x, d_sqrt(sub(ONE, mul(x, x)))))


def acos(x):
    return sub(HALF_PI, asin(x))


def atan2(y, x):
    if x.is_zero():
        if y.is_zero():
            raise value_failure("atan2(0, 0) has no angle.")
        return HALF_PI.neg() if y.v < 0 else HALF_PI
    r = refined_atan(div(y, x))
    if x.v > 0:
        return r
    return sub(r, PI) if y.v < 0 else add(r, PI)


def ln(x, name):
    if x.v <= 0:
        raise value_failure(f"{name}() needs a positive number.")
    r = d_ln(x)
    if r is None:
        raise too_large(name)
    return r


def log(x, base):
    lb = ln(base, "log")
    if lb.is_zero():
        raise value_failure("log()'s base can't be 1.")
    q = div(ln(x, "log"), lb)
    r = q.round_dp(0, ROUND_HALF_EVEN)
    if abs(sub(q, r).v) < Fraction(1, 10**20):
        k = r.to_i64()
        if k is not None:
            try:
                power = d_powi(base, k)
            except Failure:
                power = None
            if power is not None and power.v == x.v:
                return r
    return q


def hyperbolic(x, combine):
    e = d_exp(x.abs())
    if e is None:
        raise too_large("exp")
    r = div(ONE, e)
    return combine(r, e) if x.v < 0 else combine(e, r)


def tanh(x):
    if abs(x.v) > 30:
        return ONE.neg() if x.v < 0 else ONE
    e = d_exp(mul(x, TWO))
    if e is None:
        raise too_large("tanh")
    return div(sub(e, ONE), add(e, ONE))


def acosh(x):
    if x.v < 1:
        raise value_failure("acosh() needs x ≥ 1.")
    return ln(add(x, d_sqrt(sub(mul(x, x), ONE))), "acosh")


def atanh(x):
    if abs(x.v) >= 1:
        raise value_failure("atanh() needs -1 < x < 1.")
    return div(ln(div(add(ONE, x), sub(ONE, x)), "atanh"), TWO)


def cbrt(x):
    if x.is_zero():
        return D(0, 0)
    a = x.abs()
    y = d_exp(div(d_ln(a), THREE))
    for _ in range(50):
        nxt = div(add(mul(TWO, y), div(a, mul(y, y))), THREE)
        settled = abs(sub(nxt, y).v) < Fraction(1, 10**27)
        y = nxt
        if settled:
            break
    r = y.round_dp(20, ROUND_HALF_EVEN)
    try:
        cube = mul(mul(r, r), r)
    except Failure:
        cube = None
    root = r if cube is not None and cube.v == a.v else y
    return root.neg() if x.v < 0 else root


def checked(d, name):
    if d is None:
        raise too_large(name)
    return d


def tan(x):
    t = d_tan(x)
    if t is None:
        raise value_failure("tan() is undefined there; cos(x) is 0.")
    return t


def sqrt(x):
    if x.v < 0:
        raise value_failure("sqrt() of a negative number.")
    return d_sqrt(x)


DECIMAL_MEMBERS = {
    "sin": lambda x: checked(d_sin(x), "sin"),
    "cos": lambda x: checked(d_cos(x), "cos"),
    "tan": tan,
    "asin": asin,
    "acos": acos,
    "atan": refined_atan,
    "atan2": atan2,
    "radians": lambda x: div(mul(x, PI), integer(180)),
    "degrees": lambda x: div(mul(x, integer(180)), PI),
    "sinh": lambda x: hyperbolic(x, lambda e, r: div(sub(e, r), TWO)),
    "cosh": lambda x: hyperbolic(x, lambda e, r: div(add(e, r), TWO)),
    "tanh": tanh,
    "asinh": lambda x: ln(add(x, d_sqrt(add(mul(x, x), ONE))), "asinh"),
    "acosh": acosh,
    "atanh": atanh,
    "sqrt": sqrt,
    "cbrt": cbrt,
    "exp": lambda x: checked(d_exp(x), "exp"),
    "ln": lambda x: ln(x, "ln"),
    "log2": lambda x: log(x, TWO),
    "log10": lambda x: log(x, integer(10)),
    "log": log,
}

# mpmath's own functions, for the truth column.
TRUTH = {
    "sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan, "asin": mpmath.asin, "acos": mpmath.acos,
    "atan": mpmath.atan, "atan2": mpmath.atan2, "radians": mpmath.radians, "degrees": mpmath.degrees,
    "sinh": mpmath.sinh, "cosh": mpmath.cosh, "tanh": mpmath.tanh, "asinh": mpmath.asinh,
    "acosh": mpmath.acosh, "atanh": mpmath.atanh, "sqrt": mpmath.sqrt, "cbrt": mpmath.cbrt, "exp": mpmath.exp,
    "ln": mpmath.log, "log2": lambda x: mpmath.log(x, 2), "log10": mpmath.log10, "log": mpmath.log,
}

# How far a member may be from the true value. The series and Newton
# steps round at each step; the rest is what the formulas lose at 28
# places: x + √(x² + 1) for a negative x (asinh), x² - 1 near 1 (acosh),
# 1 - x² near ±1 (asin, acos) and (1 + x) / (1 - x) near -1 (atanh) cancel
# digits; the cube root's square of a small root and its exactness test at
# 20 places keep fewer significant digits the smaller the root; tanh is ±1
# beyond 30.
TOLERANCE = {
    "asinh": "1e-10", "asin": "1e-16", "acos": "1e-16", "atan": "1e-26", "atan2": "1e-26", "cbrt": "1e-19",
    "sinh": "1e-26", "cosh": "1e-26", "tanh": "1e-25", "acosh": "1e-14", "atanh": "1e-16",
    "log": "1e-26", "log2": "1e-26", "log10": "1e-26",
}
DEFAULT_TOLERANCE = "1e-27"


def truth_text(member, args):
    try:
        value = TRUTH[member](*[mpmath.mpf(a) for a in args])
    except (ValueError, ZeroDivisionError):
        return "-"
    if not isinstance(value, mpmath.mpf) or not mpmath.isfinite(value) or abs(value) > MAX_MANTISSA:
        return "-"
    return mpmath.nstr(value, 40, min_fixed=-50, max_fixed=50)


def emit(member, args, compute, truth=True):
    try:
        expected = compute()
    except Failure as failure:
        expected, truth = failure.headline, False
    fields = [member] + list(args) + [expected]
    if truth:
        fields += [truth_text(member, args), TOLERANCE.get(member, DEFAULT_TOLERANCE)]
    else:
        fields += ["-", "-"]
    rows.append("\t".join(fields))


def decimal_member(member, args):
    def compute():
        result = DECIMAL_MEMBERS[member](*[D.of(a) for a in args])
        return result.normalize().text()
    emit(member, args, compute)


# ---- operands --------------------------------------------------------------------

def text_of(m, s, negative):
    return D(Fraction(-m if negative else m, 10**s), s).text()


def random_decimal(low_bits=1, high_bits=96):
    bits = rng.randint(low_bits, high_bits)
    return text_of(rng.getrandbits(bits), rng.randint(1, MAX_SCALE), rng.random() < 0.4)


def everyday(limit=10**4, places=6, negative=0.3):
    s = rng.randint(1, places)
    return text_of(rng.randint(0, limit * 10**s), s, rng.random() < negative)


def within_one():
    """A decimal strictly between -1 and 1."""
    s = rng.randint(1, MAX_SCALE)
    return text_of(rng.randint(0, 10**s - 1), s, rng.random() < 0.5)


def near_one():
    s = rng.randint(4, MAX_SCALE)
    return text_of(10**s - rng.randint(1, 10**(s - 3)), s, rng.random() < 0.5)


def some(make, n):
    return [make() for _ in range(n)]


def angle_cases():
    atans = ["0", "1", "-1", "0.01", "-0.0100000001", "0.5", "2", "-3.5", "1e-28", "100000000000000000000",
             "79228162514264337593543950335", "-0.9999999999999999999999999999", "1.0000000000000000000000000001"]
    atans += some(within_one, 60) + some(everyday, 40) + some(random_decimal, 40)
    for a in atans:
        decimal_member("atan", [str(D.of(a).text())])
    sines = ["1", "-1", "0", "0.5", "-0.5", "0.9999999999", "1.5", "-2", "0.0000000000000000000000000001",
             "0.7071067811865475244008443621", "-0.9999999999999999999999999999"]
    sines += some(within_one, 60) + some(near_one, 20)
    for member in ("asin", "acos"):
        for a in sines:
            decimal_member(member, [D.of(a).text()])
    pairs = [("0", "0"), ("0", "-1"), ("0", "1"), ("1", "0"), ("-1", "0"), ("1", "1"), ("-1", "-1"), ("1", "-1"),
             ("3", "4"), ("-3", "-4"), ("0.0", "-2.5"), ("79228162514264337593543950335", "0.5"),
             ("1", "79228162514264337593543950335")]
    pairs += [(everyday(100, 4, 0.5), everyday(100, 4, 0.5)) for _ in range(60)]
    pairs += [(random_decimal(1, 60), random_decimal(1, 60)) for _ in range(30)]
    for y, x in pairs:
        decimal_member("atan2", [D.of(y).text(), D.of(x).text()])


def elementary_cases():
    trig = ["0", "1", "-1", "3.1415926535897932384626433833", "1.5707963267948966192313216916", "355", "100000.5",
            "0.0000000000000000000000000001"]
    trig += some(lambda: everyday(20, 6, 0.5), 40)
    for member in ("sin", "cos", "tan", "radians", "degrees"):
        for a in trig:
            decimal_member(member, [a])
    for a in ["25000000000000000000000000000", "440000000000000000000000000", "-180.5"] + some(everyday, 20):
        decimal_member("radians", [a])
        decimal_member("degrees", [a])
    exps = ["0", "1", "-1", "66", "66.5", "66.6", "67", "-65", "-66", "-70", "0.0000000000000000000000000001"]
    exps += some(lambda: everyday(66, 5, 0.5), 40)
    hyper = exps + ["30", "30.5", "31", "-31", "-30.000001", "65", "-65", "-66.3", "-60", "60", "70", "-70"]
    for member in ("exp",):
        for a in exps:
            decimal_member(member, [a])
    for member in ("sinh", "cosh", "tanh"):
        for a in hyper:
            decimal_member(member, [a])
    positives = ["1", "1.000", "2", "10", "0.5", "0.0000000000000000000000000001", "79228162514264337593543950335",
                 "1.0000000000000000000000000001", "0", "-1", "8", "27", "1000", "0.001", "1024", "3.375"]
    positives += some(lambda: everyday(10**6, 6, 0.1), 40) + some(lambda: random_decimal(1, 96), 30)
    for member in ("ln", "sqrt", "cbrt", "log2", "log10"):
        for a in positives + ["-8", "-27", "-4", "-0.001"]:
            decimal_member(member, [D.of(a).text()])
    for member in ("asinh", "acosh", "atanh"):
        for a in ["0", "1", "-1", "0.5", "-0.5", "1.5", "2", "-2", "10", "0.9999999999", "-0.9999999999",
                  "280000000000000", "300000000000000"] + some(within_one, 20) + some(everyday, 20):
            decimal_member(member, [a])
    bases = [("1000", "10"), ("8", "2"), ("0.001", "10"), ("9", "3"), ("10", "3"), ("2", "1"), ("0", "1"),
             ("0", "10"), ("1", "10"), ("-5", "10"), ("5", "-10"), ("81", "0.3333333333333333333333333333"),
             ("1024", "2"), ("2", "1024"), ("0.0625", "0.5"), ("1.0000000000000000000000000001", "10"),
             ("10", "1.0000000000000000000000000001"), ("79228162514264337593543950335", "2"), ("100", "10.0")]
    bases += [(everyday(10**6, 4, 0), everyday(100, 3, 0)) for _ in range(40)]
    for x, base in bases:
        decimal_member("log", [x, base])


# ---- the error and gamma functions ------------------------------------------------

# These members compute far beyond the 15 significant digits they keep, so
# their expected display is mpmath's value itself, brought to the decimal
# type as the member brings its own: the nearest decimal at the largest
# scale that fits, then 15 significant digits, ties to even. Every digit
# must match. Points where the true value lies within 10^-22 (relative) of
# a rounding tie are left out: there no finite precision decides.
special_rng = random.Random(SEED + 1)
TIE_MARGIN = mpmath.mpf("1e-22")


def near_tie(value, digits):
    """Whether value lies within TIE_MARGIN of a tie of `digits` digits."""
    if value == 0:
        return False
    scaled = abs(value) * mpmath.mpf(10) ** (digits - 1 - mpmath.floor(mpmath.log10(abs(value))))
    return abs(scaled - mpmath.floor(scaled) - mpmath.mpf("0.5")) < TIE_MARGIN * scaled


def special_truth(name, value):
    """The member's display of the exact value, or its failure."""
    if not mpmath.isfinite(value) or abs(value) > MAX_MANTISSA:
        raise too_large(name)
    fitted = fit(Fraction(PyDecimal(mpmath.nstr(value, 60, min_fixed=-100, max_fixed=100))), MAX_SCALE)
    rounded = Context(prec=15, rounding=ROUND_HALF_EVEN).plus(PyDecimal(fitted.text()))
    return fit(Fraction(rounded), fitted.s).normalize().text()


def special_row(member, arg, value):
    """A row for member(arg), unless its true value sits on a tie."""
    if mpmath.isfinite(value) and value != 0:
        # Below 10^-13 the 28 places keep fewer than 15 digits.
        digits = min(15, 29 + int(mpmath.floor(mpmath.log10(abs(value)))))
        if digits >= 1 and near_tie(value, digits):
            return
    emit(member, [arg], lambda: special_truth(member, value), truth=False)


def engine_value(text):
    """The argument as the member receives it: the decimal type reads digits
    beyond what fits rounded, half to even."""
    v = fit(Fraction(PyDecimal(text)), MAX_SCALE).v
    return mpmath.mpf(v.numerator) / v.denominator


def spread(low, high, places):
    """A decimal between low and high with 1 to `places` places."""
    s = special_rng.randint(1, places)
    return str(round(PyDecimal(special_rng.uniform(low, high)), s))


def error_function_cases():
    args = ["0", "0.5", "-0.5", "1", "-3", "3", "2.9999999", "3.0000001", "-2.9999999", "5", "-5", "6", "10", "27",
            "30", "-30", "0.0000000001", "0.0000000000000000000000000001"]
    args += some(lambda: everyday(6, 6, 0.5), 60)
    # Where the methods meet, the tails, the values and the spread.
    args += ["2.5", "-2.5", "2.4999999999", "2.5000000001", "0.25", "1.5", "4.5", "7.5", "8", "8.5", "9.99", "-9.99",
             "0.001", "-0.0001234", "0.9999999999999999999999999999", "5.3"]
    args += [spread(-9, 9, 12) for _ in range(110)]
    for a in args:
        x = engine_value(a)
        special_row("erf", a, mpmath.erf(x))
        special_row("erfc", a, mpmath.erfc(x))


def gamma_cases():
    """Whole arguments up to 28 are exact factorials; the others against mpmath."""
    for n in range(1, 29):
        rows.append("\t".join(["gamma", str(n), str(math.factorial(n - 1)), "-", "-"]))
    for a in ["0", "-2", "-0.0", "-50", "-1000000"]:
        rows.append("\t".join(["gamma", a, "ValueError: gamma() is undefined at 0 and the negative integers.", "-", "-"]))
        rows.append("\t".join(["lgamma", a, "ValueError: lgamma() is undefined at 0 and the negative integers.", "-", "-"]))
    for a in ["29", "28.6", "100", "171.7", "30.5", "1000000.5"]:
        rows.append("\t".join(["gamma", a, "OverflowError: math::gamma's result is too large to represent.", "-", "-"]))
    rows.append("\t".join(["lgamma", "79228162514264337593543950335",
                            "OverflowError: math::lgamma's result is too large to represent.", "-", "-"]))
    args = ["0.5", "-0.5", "28.5", "1.5", "-1.5", "2.5", "0.1", "-3.7", "10", "1", "2", "100.25"]
    args += some(lambda: everyday(25, 4, 0.3), 50)
    # Near 1 and 2, where ln Γ is 0; near its zeros below 0; near poles; the
    # ends of the product, Stirling's series and the reflection.
    args += ["1.0001", "0.9999", "2.0000001", "1.9999999999", "1.0000000000000000000001", "-2.4570247", "-2.45",
             "-2.7476826", "-3.1435", "-3.9552", "-4.0390", "-4.9991", "-5.0009", "-1.0000001", "-0.9999999999",
             "-27.000000000000000000000000001", "-45.00000000000000000000000001", "-49.5", "-50.5", "-51.25",
             "28.597", "28.59", "29.5", "30", "30.0000001", "31.75", "1000.5", "123456789.123", "-1000.3",
             "-999999999999999.5", "0.0000000000000000000000000001", "27.3", "10000000000000000000"]
    args += [spread(-55, 35, 8) for _ in range(140)]
    args += [spread(-6, 3, 9) for _ in range(40)]
    for a in args:
        x = engine_value(a)
        if x <= 0 and x == mpmath.floor(x):
            continue
        if not (x == mpmath.floor(x) and 0 < x <= 28):
            # Beyond ±60 Γ is past the decimal range or below its last place
            # (and mpmath would spell out the factorial of a huge whole x).
            g = mpmath.gamma(x) if abs(x) < 60 else mpmath.inf if x > 0 else mpmath.mpf(0)
            special_row("gamma", a, g if abs(g) <= MAX_MANTISSA else mpmath.inf)
        # loggamma's real part is ln |Γ| for negative x too.
        special_row("lgamma", a, mpmath.loggamma(x).real)


# ---- integers and the other members ----------------------------------------------

def int_member(member, args, compute):
    emit(member, [str(a) for a in args], lambda: str(compute(*args)), truth=False)


def fits(n):
    if not I64_MIN <= n <= I64_MAX:
        raise overflow()
    return n


def comb_or_perm(n, k, choose):
    if n < 0 or k < 0:
        raise value_failure("comb() and perm() need n ≥ 0 and k ≥ 0.")
    return fits(math.comb(n, k) if choose else math.perm(n, k))


def isqrt(n):
    if n < 0:
        raise value_failure("isqrt() of a negative number.")
    return math.isqrt(n)


def integer_cases():
    edges = [0, 1, -1, 2, 7, 12, 18, -12, I64_MAX, I64_MIN, 2**62, 4611686018427387904, 3, 2**32, 10**18]
    pairs = [(a, b) for a in edges for b in edges]
    pairs += [(rng.randint(-10**6, 10**6), rng.randint(-10**6, 10**6)) for _ in range(80)]
    pairs += [(rng.randint(I64_MIN, I64_MAX), rng.randint(-2**40, 2**40)) for _ in range(40)]
    for a, b in pairs:
        int_member("gcd", [a, b], lambda a, b: fits(math.gcd(a, b)))
        int_member("lcm", [a, b], lambda a, b: fits(math.lcm(a, b)))
    roots = edges + [17, 15, 16, 2**62 - 1, (2**31 - 1)**2, (2**31 - 1)**2 - 1, 3037000499**2, 3037000499**2 - 1]
    roots += [rng.randint(0, I64_MAX) for _ in range(60)]
    for n in roots:
        int_member("isqrt", [n], isqrt)
    counts = [(5, 2), (5, 0), (5, 5), (3, 5), (66, 33), (67, 33), (-1, 0), (0, -1), (20, 20), (21, 21), (0, 0),
              (10**18, 1), (10**18, 2), (I64_MAX, 1), (62, 31), (1000, 3), (1000, 997), (68, 34), (2**32, 2)]
    counts += [(rng.randint(0, 70), rng.randint(0, 70)) for _ in range(80)]
    for n, k in counts:
        int_member("comb", [n, k], lambda n, k: comb_or_perm(n, k, True))
        int_member("perm", [n, k], lambda n, k: comb_or_perm(n, k, False))
    floors = ["-2.5", "2.5", "7", "-7", "0.0000000000000000000000000001", "-0.0000000000000000000000000001",
              "9223372036854775807.9", "-9223372036854775808.5", "-9223372036854775809", "10000000000000000000"]
    floors += some(random_decimal, 40)
    for a in floors:
        x = D.of(a)
        for member, rounded in (("floor", math.floor(x.v)), ("trunc", math.trunc(x.v))):
            emit(member, [a], lambda: str(fits(rounded)), truth=False)


def number(text):
    return integer(int(text)) if "." not in text else D.of(text)


def list_text(items):
    return "[" + ",".join(items) + "]"


def divide_cases():
    for _ in range(60):
        a, b, alt = everyday(10**6, 4, 0.4), rng.choice(["0", "0.00", everyday(1000, 4, 0.4)]), everyday(100, 2)
        emit("divide", [a, b, alt], lambda: (number(alt) if number(b).is_zero() else div(number(a), number(b)))
             .normalize().text(), truth=False)
    for a, b, alt in [("10", "4", "0"), ("1", "0", "0"), ("6", "3", "0"), ("0", "0", "7"),
                      ("79228162514264337593543950335", "0.5", "0")]:
        emit("divide", [a, b, alt], lambda: (number(alt) if number(b).is_zero() else div(number(a), number(b)))
             .normalize().text(), truth=False)


def round_to(x_text, m_text):
    x, m = number(x_text), number(m_text)
    if m.is_zero():
        return x_text if "." not in x_text else D.of(x_text).text()
    r = mul(div(x, m).round_dp(0, ROUND_HALF_UP), m)
    if "." not in x_text and "." not in m_text:
        return str(fits(int(r.v)))
    return r.normalize().text()


def round_to_cases():
    cases = [("7", "5"), ("12.5", "5"), ("1.25", "0.1"), ("7", "0"), ("-7.5", "5"), ("7.5", "5"), ("-2.5", "1"),
             ("7.50", "0"), ("9223372036854775807", "10"), ("123.456", "0.05"), ("-123.456", "0.25"), ("10", "3.0")]
    cases += [(everyday(10**4, 3, 0.5), rng.choice(["5", "0.05", "0.1", "3", "0.25", everyday(10, 2, 0.3)]))
              for _ in range(60)]
    for x, m in cases:
        emit("round_to", [x, m], lambda: round_to(x, m), truth=False)


def approximate(x_text, bound):
    if bound < 1:
        raise value_failure("approximate()'s largest denominator must be 1 or more.")
    f = Fraction(x_text).limit_denominator(bound)
    if not (I64_MIN <= f.numerator <= I64_MAX):
        raise overflow()
    return f"{f.numerator}/{f.denominator}"


def approximate_cases():
    cases = [("0.5", 1), ("1.5", 1), ("0.5", 2), ("3.14159", 10), ("0.6", 1), ("0.25", 4), ("-0.5", 1),
             ("-3.14159", 100), ("3.1415926535897932384626433833", 1000000), ("0", 5), ("7", 1), ("0.5", 0),
             ("0.5", -3), ("0.3333333333333333333333333333", 9223372036854775807),
             ("0.0000000000000000000000000001", 9223372036854775807), ("2.718281828459045", 1000)]
    cases += [(everyday(100, 8, 0.4), rng.choice([1, 2, 7, 10, 100, 1000, 10**6, 10**12])) for _ in range(80)]
    cases += [(within_one(), rng.randint(1, 10**9)) for _ in range(40)]
    for x, bound in cases:
        emit("approximate", [x, str(bound)], lambda: approximate(x, bound), truth=False)


def simplify_cases():
    lists = [[4, -6, 8], [0, 0], [], [16, 9], [I64_MIN, I64_MIN], [I64_MIN, 0], [I64_MIN, 2], [5], [-10, -15]]
    lists += [[rng.choice([-1, 1]) * rng.randint(0, 12) * k for _ in range(rng.randint(1, 5))]
              for k in (rng.randint(1, 10**6) for _ in range(30))]
    for items in lists:
        def compute(items=items):
            g = 0
            for n in items:
                g = math.gcd(g, n)
            parts = items if g == 0 else [n // g for n in items]
            return "[" + ", ".join(str(n) for n in parts) + "]"
        emit("simplify_ratio", [list_text([str(n) for n in items])], compute, truth=False)


def shares(items):
    total = integer(0)
    for t in items:
        total = add(total, number(t))
    if total.is_zero():
        raise value_failure("shares() needs values that don't add up to 0.")
    return "[" + ", ".join(div(number(t), total).round_dp(6, ROUND_HALF_UP).text() for t in items) + "]"


def allocate(total_text, items):
    total = number(total_text)
    magnitude = total.abs()
    weights = [number(t) for t in items]
    weight_sum = integer(0)
    for w in weights:
        weight_sum = add(weight_sum, w)
    if any(w.v < 0 for w in weights) or weight_sum.is_zero():
        raise value_failure("allocate()'s weights must be 0 or more and not all 0.")
    step = D(Fraction(1, 10**total.s), total.s)
    counts, remainders, floors_sum = [], [], integer(0)
    for w in weights:
        share = div(mul(magnitude, w), weight_sum)
        count = div(share, step).floor()
        count = D(count.v, 0)
        floor = mul(count, step)
        counts.append(count.v)
        remainders.append(sub(share, floor).v)
        floors_sum = add(floors_sum, floor)
    left = div(sub(magnitude, floors_sum), step).round_dp(0, ROUND_HALF_EVEN).to_i64()
    if left is not None and left > 0 and weights:
        order = sorted(range(len(weights)), key=lambda i: -remainders[i])  # stable
        for rank, i in enumerate(order):
            counts[i] += left // len(weights) + (1 if rank < left % len(weights) else 0)
    parts = []
    for count in counts:
        amount = mul(D(count, 0), step)
        if total.v < 0:
            amount = amount.neg()
        parts.append(str(fits(int(amount.v))) if "." not in total_text else amount.text())
    return "[" + ", ".join(parts) + "]"


def prod(items):
    if all("." not in t for t in items):
        p = 1
        for t in items:
            p = fits(p * int(t))
        return str(p)
    p = ONE
    for t in items:
        p = mul(p, number(t))
    return p.normalize().text()


def list_cases():
    fixed = [["1", "1", "2"], ["1", "2"], ["3", "-1"], ["0", "0"], [], ["1", "1", "1"], ["0.5", "0.25", "1"]]
    lists = fixed + [some(lambda: everyday(1000, 3, 0.2), rng.randint(1, 8)) for _ in range(40)]
    for items in lists:
        emit("shares", [list_text(items)], lambda: shares(items), truth=False)
    allocations = [("100", ["1", "1", "1"]), ("100.00", ["1", "1", "1"]), ("10", ["1", "2", "2"]),
                   ("-100", ["1", "1", "1"]), ("5", ["0", "1"]), ("5", ["0", "0"]), ("5", []), ("5", ["1", "-1", "2"]),
                   ("100.0", ["1", "1", "1"]), ("0", ["1", "2"]), ("1", ["1", "1", "1", "1"]), ("0.05", ["1", "1", "1"]),
                   ("-0.05", ["2", "1", "1"]), ("9223372036854775807", ["1", "1"]), ("7", ["0.5", "0.25", "0.25"])]
    allocations += [(rng.choice([everyday(10**6, 2, 0.3), str(rng.randint(-10**6, 10**6))]),
                     some(lambda: everyday(100, 3, 0), rng.randint(1, 9))) for _ in range(60)]
    for total, items in allocations:
        emit("allocate", [total, list_text(items)], lambda: allocate(total, items), truth=False)
    products = [["2", "3", "4"], ["1.5", "2.0"], [], ["9223372036854775807", "2"], ["4294967296", "4294967296"],
                ["-9223372036854775808", "1"], ["0.5", "3"], ["79228162514264337593543950335", "2.0"]]
    products += [some(lambda: str(rng.randint(-50, 50)), rng.randint(1, 12)) for _ in range(30)]
    products += [some(lambda: everyday(30, 3, 0.3), rng.randint(1, 12)) for _ in range(30)]
    for items in products:
        emit("prod", [list_text(items)], lambda: prod(items), truth=False)


angle_cases()
elementary_cases()
error_function_cases()
gamma_cases()
integer_cases()
divide_cases()
round_to_cases()
approximate_cases()
simplify_cases()
list_cases()

with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n".join(rows) + "\n")
