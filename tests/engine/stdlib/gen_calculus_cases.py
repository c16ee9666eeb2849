#!/usr/bin/env python3
"""Writes the calculus module cases that calculus_oracle_test.cpp checks.

The script functions are evaluated here the way the engine evaluates them:
the float point becomes a decimal (its shortest digits, rounded to 28
places), every operation is a decimal operation rounded like the engine's
decimal type (exact when it fits 96 bits at 28 places or fewer, else half
to even at the largest scale that fits), and the result becomes the nearest
float. SciPy then integrates (quad), finds roots (brentq) and minimizes
(minimize_scalar, bounded) those very functions; derivatives come from the
functions' derivatives written out by hand. The answers are checked to one
unit in their last significant digit (12, or 8 for minimize and maximize),
second derivatives to 9 digits: Ridders' second differences carry the
float noise of f divided by the step squared, about 1e-11 relative.

Messages that carry floats are worked out by a transcription of the
methods' first steps: the root's sign message (f at both ends) and the
derivative's out-of-range point (the first step past the decimal range).

Lines (tab-separated):
  value  MEMBER  ARGUMENTS  EXPECTED  TOLERANCE   the answer within TOLERANCE
  error  MEMBER  ARGUMENTS  MESSAGE               the run fails with MESSAGE

ARGUMENTS is the call's argument text in the language.

Usage: gen_calculus_cases.py OUTPUT
"""
import math
import random
import sys
import warnings
from decimal import ROUND_HALF_EVEN, Decimal, localcontext

from scipy import integrate, optimize

SEED = 20260301
MAX_MANTISSA = 2**96 - 1
PLACES = [Decimal(1).scaleb(-s) for s in range(29)]


def fit(x):
    """x as the engine's decimal type holds it: half to even at the largest
    scale of at most 28 whose mantissa fits 96 bits."""
    if x == 0:
        return Decimal(0)
    with localcontext() as ctx:
        ctx.prec = 200
        start = min(28, 28 - x.adjusted())
        for s in range(max(start, 0), -1, -1):
            q = x.quantize(PLACES[s], rounding=ROUND_HALF_EVEN)
            if abs(q.scaleb(s)) <= MAX_MANTISSA:
                return q
    raise OverflowError


class D:
    """A decimal of the engine: every operation rounded by fit."""

    def __init__(self, value):
        self.v = value if isinstance(value, Decimal) else Decimal(value)

    @staticmethod
    def _of(other):
        return other if isinstance(other, D) else D(other)

    def _op(self, other, op):
        with localcontext() as ctx:
            ctx.prec = 200
            return D(fit(op(self.v, D._of(other).v)))

    def __add__(self, o):
        return self._op(o, lambda a, b: a + b)

    def __radd__(self, o):
        return D._of(o) + self

    def __sub__(self, o):
        return self._op(o, lambda a, b: a - b)

    def __rsub__(self, o):
        return D._of(o) - self

    def __mul__(self, o):
        return self._op(o, lambda a, b: a * b)

    def __rmul__(self, o):
        return D._of(o) * self

    def __truediv__(self, o):
        return self._op(o, lambda a, b: a / b)

    def __rtruediv__(self, o):
        return D._of(o) / self

    def __neg__(self):
        return D(-self.v)

    def __pow__(self, o):
        return self._op(o, lambda a, b: a ** b)


def point(x):
    """The decimal a float point is handed to the function as."""
    return D(fit(Decimal(repr(x))))


def float_text(x):
    """Shortest round-trip digits without an exponent."""
    return format(Decimal(repr(x)).normalize(), "f")


class Function:
    """A script closure's body in the language and the same body over D,
    with its first and second derivatives in floats."""

    def __init__(self, text, body, first=None, second=None):
        self.text = text
        self.body = body
        self.first = first
        self.second = second

    def __call__(self, x):
        return float(self.body(point(x)).v)


FUNCTIONS = [
    Function("x ^ 2", lambda x: x ** 2, lambda x: 2 * x, lambda x: 2.0),
    Function("x ^ 3 - 2 * x - 5", lambda x: x ** 3 - 2 * x - 5, lambda x: 3 * x * x - 2, lambda x: 6 * x),
    Function("1 / (1 + x ^ 2)", lambda x: 1 / (1 + x ** 2), lambda x: -2 * x / (1 + x * x) ** 2,
             lambda x: (6 * x * x - 2) / (1 + x * x) ** 3),
    Function("x ^ 4 - 3 * x ^ 2 + x", lambda x: x ** 4 - 3 * x ** 2 + x, lambda x: 4 * x ** 3 - 6 * x + 1,
             lambda x: 12 * x * x - 6),
    Function("x / (1 + x ^ 4)", lambda x: x / (1 + x ** 4), lambda x: (1 - 3 * x ** 4) / (1 + x ** 4) ** 2),
    Function("(x - 1.25) ^ 2 * (x + 3)", lambda x: (x - Decimal("1.25")) ** 2 * (x + 3),
             lambda x: 2 * (x - 1.25) * (x + 3) + (x - 1.25) ** 2, lambda x: 6 * x + 1),
    Function("2.5 ^ x", lambda x: D("2.5") ** x, lambda x: math.log(2.5) * 2.5 ** x,
             lambda x: math.log(2.5) ** 2 * 2.5 ** x),
]
POSITIVE_FUNCTIONS = [
    Function("x ^ 0.5", lambda x: x ** D("0.5"), lambda x: 0.5 / math.sqrt(x), lambda x: -0.25 * x ** -1.5),
    Function("1 / x", lambda x: 1 / x, lambda x: -1 / (x * x), lambda x: 2 / x ** 3),
    Function("x ^ 1.5 - 3 / x", lambda x: x ** D("1.5") - 3 / x, lambda x: 1.5 * math.sqrt(x) + 3 / (x * x)),
]


def unit_at(x, digits):
    """One unit in the last of `digits` significant digits of x."""
    if x == 0:
        return Decimal(1).scaleb(-28)
    exponent = math.floor(math.log10(abs(x)))
    return Decimal(1).scaleb(exponent - digits + 1)


def number_text(rng, lo, hi, places):
    d = Decimal(rng.uniform(lo, hi)).quantize(Decimal(1).scaleb(-places))
    return str(d if d != 0 else abs(d))


def value_line(member, arguments, expected, digits):
    return "\t".join(["value", member, arguments, float_text(expected), format(unit_at(expected, digits), "f")])


def integrals(rng):
    lines = []
    for f in FUNCTIONS + POSITIVE_FUNCTIONS:
        positive = f in POSITIVE_FUNCTIONS
        for _ in range(12):
            a = number_text(rng, 0.05 if positive else -3, 4, rng.choice([0, 1, 2, 3]))
            b = number_text(rng, 0.05 if positive else -3, 4, rng.choice([0, 1, 2, 3]))
            if Decimal(a) == Decimal(b) or (positive and (Decimal(a) <= 0 or Decimal(b) <= 0)):
                continue
            try:
                expected, _ = integrate.quad(f, float(a), float(b), epsabs=0, epsrel=1.2e-14, limit=500)
            except integrate.IntegrationWarning:
                continue  # SciPy's own answer is in doubt
            if abs(expected) < 1e-3:
                continue  # the tolerance is relative to the total
            lines.append(value_line("integral", f"|x| {f.text}, {a}, {b}", expected, 12))
    return lines


def derivatives(rng):
    lines = []
    for f in FUNCTIONS + POSITIVE_FUNCTIONS:
        positive = f in POSITIVE_FUNCTIONS
        for order, exact in ((1, f.first), (2, f.second)):
            if exact is None:
                continue
            for _ in range(10):
                x = number_text(rng, 0.5 if positive else -3, 4, rng.choice([0, 1, 2]))
                expected = exact(float(x))
                if abs(expected) < 1e-3:
                    continue  # near zero the 12 digits are of the step's noise
                # A second difference divides the float noise of f by h²:
                # about 10 of its 12 digits hold.
                lines.append(value_line("derivative", f"|x| {f.text}, {x}, {order}", expected, 12 if order == 1 else 9))
    return lines


def sign_changes(f, lo, hi, steps=400):
    """Brackets [a, b] of the grid on [lo, hi] where f changes sign."""
    brackets = []
    xs = [lo + (hi - lo) * i / steps for i in range(steps + 1)]
    for a, b in zip(xs, xs[1:]):
        if f(a) * f(b) < 0:
            brackets.append((a, b))
    return brackets


def roots(rng):
    lines = []
    for f in FUNCTIONS + POSITIVE_FUNCTIONS:
        positive = f in POSITIVE_FUNCTIONS
        lo, hi = (0.05, 4) if positive else (-3, 4)
        for a, b in sign_changes(f, lo, hi, 40):
            for _ in range(4):
                # A wider bracket around the sign change, with decimal ends.
                left = number_text(rng, max(lo, a - 0.5), a, 2)
                right = number_text(rng, b, min(hi, b + 0.5), 2)
                fl, fr = f(float(left)), f(float(right))
                if fl * fr >= 0:
                    continue
                expected = optimize.brentq(f, float(left), float(right), xtol=1e-300, rtol=4 * 2.0**-52, maxiter=500)
                if abs(expected) < 1e-3:
                    continue  # a root at 0 is found to the tolerance's absolute floor only
                lines.append(value_line("root", f"|x| {f.text}, {left}, {right}", expected, 12))
    # Curves with one real root each, in random brackets around it.
    for _ in range(40):
        c = number_text(rng, 0.5, 9, rng.choice([1, 2, 3]))
        k = number_text(rng, 0.1, 2, 1)
        if rng.random() < 0.5:
            text, body, where = f"2.5 ^ x - {c}", (lambda c: lambda x: D("2.5") ** x - D(c))(c), math.log(float(c), 2.5)
        else:
            text = f"x ^ 3 + {k} * x - {c}"
            body = (lambda c, k: lambda x: x ** 3 + D(k) * x - D(c))(c, k)
            where = optimize.brentq(lambda x: x ** 3 + float(k) * x - float(c), -10, 10)
        f = Function(text, body)
        left = number_text(rng, where - 3, where - 0.01, 2)
        right = number_text(rng, where + 0.01, where + 3, 2)
        ends = [left, right] if rng.random() < 0.8 else [right, left]
        expected = optimize.brentq(f, float(left), float(right), xtol=1e-300, rtol=4 * 2.0**-52, maxiter=500)
        if abs(expected) >= 1e-3:
            lines.append(value_line("root", f"|x| {text}, {ends[0]}, {ends[1]}", expected, 12))
    return lines


def extrema(rng):
    """Interior minima and maxima of functions whose extreme value is 0, so
    that their location is known to far more than 8 digits."""
    lines = []
    for _ in range(60):
        r = number_text(rng, -3, 3, rng.choice([1, 2, 3, 4]))
        if abs(Decimal(r)) < Decimal("0.01"):
            continue  # a minimum at 0 is found to the tolerance's absolute floor only
        k = number_text(rng, 0.5, 3, 1)
        text = f"{k} * (x - {r}) ^ 2 * (1 + x ^ 2)"
        body = (lambda r, k: lambda x: D(k) * (x - D(r)) ** 2 * (1 + x ** 2))(r, k)
        f = Function(text, body)
        lo = number_text(rng, float(r) - 3, float(r) - 0.1, 1)
        hi = number_text(rng, float(r) + 0.1, float(r) + 3, 1)
        found = optimize.minimize_scalar(f, bounds=(float(lo), float(hi)), method="bounded",
                                         options={"xatol": 1e-13, "maxiter": 2000})
        lines.append(value_line("minimize", f"|x| {text}, {lo}, {hi}", found.x, 8))
        # The same curve upside down has its maximum there.
        lines.append(value_line("maximize", f"|x| -({text}), {lo}, {hi}", found.x, 8))
    return lines


def sign_messages(rng):
    lines = []
    for f in FUNCTIONS:
        for _ in range(8):
            lo = number_text(rng, -3, 4, rng.choice([0, 1, 2, 3]))
            hi = number_text(rng, -3, 4, rng.choice([0, 1, 2, 3]))
            fl, fh = f(float(lo)), f(float(hi))
            if not ((fl > 0 and fh > 0) or (fl < 0 and fh < 0)):
                continue
            message = (f"calculus::root needs f(lo) and f(hi) on opposite sides of zero; "
                       f"f({float_text(float(lo))}) = {float_text(fl)} and f({float_text(float(hi))}) = {float_text(fh)}.")
            lines.append("\t".join(["error", "root", f"|x| {f.text}, {lo}, {hi}", message]))
    return lines


def in_range(x):
    return math.isfinite(x) and abs(x) < 2.0**96


def ridders_first_outside(x, order):
    """The first point Ridders' first row evaluates that has no decimal
    (every row evaluates at x + h first), or None."""
    h = max(abs(x), 1.0) * (0.01 if order == 1 else 0.1)
    points = [x + h, x - h] if order == 1 else [x + h, x, x - h]
    for p in points:
        if not in_range(p):
            return p
    return None


def out_of_range_messages(rng):
    lines = []
    top = 2**96 - 1
    for _ in range(40):
        # Points near the top of the decimal range, where x ± h leaves it.
        magnitude = rng.randrange(top // 100 * 90, top)
        x = magnitude if rng.random() < 0.5 else -magnitude
        order = rng.choice([1, 2])
        outside = ridders_first_outside(float(Decimal(x)), order)
        if outside is None:
            continue
        message = f"calculus::derivative tried x = {float_text(outside)}, which is out of range."
        lines.append("\t".join(["error", "derivative", f"|x| x, {x}.0, {order}", message]))
    return lines


def main():
    warnings.simplefilter("error", integrate.IntegrationWarning)
    rng = random.Random(SEED)
    lines = integrals(rng) + derivatives(rng) + roots(rng) + extrema(rng)
    lines += sign_messages(rng) + out_of_range_messages(rng)
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
