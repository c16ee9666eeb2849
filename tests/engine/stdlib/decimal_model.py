"""The engine's decimal type as the module oracle generators model it: a
mantissa of at most 96 bits and a scale of 0 to 28, every result rounded
half to even at the largest scale whose mantissa fits.

The generators beside this file import it (Python puts a script's own
folder first on its path).
"""
from decimal import ROUND_HALF_EVEN, Decimal, localcontext
from fractions import Fraction

MAX_MANTISSA = 2**96 - 1
MAX_SCALE = 28
I64_MIN, I64_MAX = -2**63, 2**63 - 1
# 10^-s for every scale s.
PLACES = [Decimal(1).scaleb(-s) for s in range(MAX_SCALE + 1)]


class Failure(Exception):
    """An error the engine raises, with the headline it shows."""

    def __init__(self, category, message):
        super().__init__(message)
        self.headline = f"{category}Error: {message}"


def overflow():
    return Failure("Overflow", "The result is too large to represent.")


def exact_scale(v):
    """The smallest scale that represents v exactly, or a large number."""
    d = v.denominator
    twos = fives = 0
    while d % 2 == 0:
        d //= 2
        twos += 1
    while d % 5 == 0:
        d //= 5
        fives += 1
    return max(twos, fives) if d == 1 else 10**6


def fit_fraction(v, natural):
    """v (a Fraction) rounded half to even at the largest scale <= natural
    (and <= 28) whose mantissa fits 96 bits, as the rounded value and its
    scale; Overflow when scale 0 does not fit."""
    t = min(natural, MAX_SCALE)
    while t >= 0:
        m = round(abs(v) * 10**t)  # Fraction rounds half to even
        if m <= MAX_MANTISSA:
            return Fraction(m if v >= 0 else -m, 10**t), t
        t -= 1
    raise overflow()


def fit_decimal(x, too_large):
    """x (a Python Decimal) rounded half to even at the largest scale of at
    most 28 whose mantissa fits 96 bits; raises `too_large` when none does."""
    if x == 0:
        return Decimal(0)
    with localcontext() as ctx:
        ctx.prec = 200
        start = min(MAX_SCALE, MAX_SCALE - x.adjusted())
        for s in range(max(start, 0), -1, -1):
            q = x.quantize(PLACES[s], rounding=ROUND_HALF_EVEN)
            if abs(q.scaleb(s)) <= MAX_MANTISSA:
                return q
    raise too_large
