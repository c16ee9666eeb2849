#!/usr/bin/env python3
"""Writes the engineering module cases that engineering_oracle_test.cpp checks.

Bases: digits written by NumPy's base_repr, read back by Python's int(text,
base), on texts made only of what the module accepts (ASCII digits and
letters, signs, white space around), so that the two readers agree on
what is a number. Conversions: the unit table, its prefixes and the
temperature scales transcribed on their own, computed exactly with
fractions, the prefixes as powers of ten, and rounded once to 20 places;
temperatures with an offset go through kelvin with Python's decimal module
step by step, each step rounded like the engine's decimal type (exact when
it fits 96 bits at 28 places or fewer, else half to even at the largest
scale that fits).

Lines (tab-separated), the expected value last:
  to_base    N BASE WIDTH DIGITS
  from_base  TEXT BASE INTEGER       (or "refused")
  convert    VALUE FROM TO DECIMAL   (or "overflow"; DECIMAL normalized)

Usage: gen_engineering_cases.py OUTPUT
"""
import random
import sys
from decimal import Context, Decimal, localcontext
from fractions import Fraction

import numpy

from decimal_model import MAX_MANTISSA, MAX_SCALE, fit_decimal

SEED = 20260302
INT_MIN, INT_MAX = -(2**63), 2**63 - 1
SPACES = [" ", "\u00a0", "\u2003", "\u3000"]  # no tab: it separates the fields

UNITS = {
    "length": "ang* 1e-10, in 0.0254, ft 0.3048, yd 0.9144, m* 1, mi 1609.344, Nmi 1852",
    "area": "ft2 0.09290304, m2 1, uk_acre 4046.8564224, ha 10000, mi2 2589988.110336",
    "volume": "tsp 4.92892159375e-6, tbs 1.478676478125e-5, cup 2.365882365e-4, pt 4.73176473e-4, "
              "us_pt 4.73176473e-4, qt 9.46352946e-4, L* 0.001, l* 0.001, lt* 0.001, gal 0.003785411784, "
              "uk_gal 0.00454609, barrel 0.158987294928, m3 1",
    "mass": "g* 0.001, ozm 0.028349523125, lbm 0.45359237, stone 6.35029318, ton 907.18474, t* 1000, "
            "LTON 1016.0469088, uk_ton 1016.0469088",
    "time": "s* 1, sec* 1, min 60, mn 60, hr 3600, d 86400, day 86400, yr 31557600",
    "speed": "m/h* 0.000277777777777777777777777778, m/hr* 0.000277777777777777777777777778, mph 0.44704, "
             "kn 0.514444444444444444444444444444, m/s* 1, m/sec* 1",
    "pressure": "Pa* 1, p* 1, Torr 133.322368421, mmHg* 133.322368421, psi 6894.75729316836, bar* 100000, "
                "at* 101325, atm* 101325",
    "energy": "eV* 1.60217653e-19, ev* 1.60217653e-19, e* 1e-7, J* 1, c* 4.184, cal* 4.1868, BTU 1055.05585262, "
              "btu 1055.05585262, Wh* 3600, wh* 3600",
    "power": "W* 1, w* 1, PS 735.49875, HP 745.69987158227, h 745.69987158227",
    "temperature": "C 1, F 1, K* 1, cel 1, fah 1, kel* 1",
}
PREFIXES = {"Y": 24, "Z": 21, "E": 18, "P": 15, "T": 12, "G": 9, "M": 6, "k": 3, "h": 2, "da": 1,
            "d": -1, "c": -2, "m": -3, "u": -6, "n": -9, "p": -12, "f": -15, "a": -18}


def table():
    """name -> (dimension, factor text, prefixable)"""
    units = {}
    for dimension, entries in UNITS.items():
        for entry in entries.split(", "):
            name, factor = entry.split(" ")
            units[name.rstrip("*")] = (dimension, factor, name.endswith("*"))
    return units


TABLE = table()


class Overflow(Exception):
    pass


def fit(x):
    return fit_decimal(x, Overflow)


def op(a, b, f):
    with localcontext() as ctx:
        ctx.prec = 200
        if f == "/" and b == 0:
            raise Overflow
        return fit({"+": a + b, "-": a - b, "*": a * b}[f] if f != "/" else a / b)


def resolve(text):
    """(dimension, factor, the prefix's power of ten, base name) or None."""
    def entry(name, power):
        dimension, factor, _ = TABLE[name]
        return dimension, fit(Decimal(factor)), power, name

    if text in TABLE:
        return entry(text, 0)
    if len(text) >= 3 and text.startswith("da") and text[2:] in TABLE and TABLE[text[2:]][2]:
        return entry(text[2:], 1)
    if len(text) >= 2 and text[0] in PREFIXES and text[1:] in TABLE and TABLE[text[1:]][2]:
        return entry(text[1:], PREFIXES[text[0]])
    return None


def rounded(v, places):
    """The exact value v (a Fraction) rounded once, half to even, to `places`
    places, or to as many as fit when the integer part leaves fewer."""
    for s in range(places, -1, -1):
        m = round(abs(v) * 10**s)  # a Fraction rounds half to even
        if m <= MAX_MANTISSA:
            return Decimal(m if v >= 0 else -m).scaleb(-s, Context(prec=100))
    raise Overflow


def kelvin_of(v, base):
    if base in ("C", "cel"):
        return op(v, Decimal("273.15"), "+")
    if base in ("F", "fah"):
        return op(op(op(op(v, Decimal(32), "-"), Decimal(5), "*"), Decimal(9), "/"), Decimal("273.15"), "+")
    return v


def from_kelvin(k, base):
    if base in ("C", "cel"):
        return op(k, Decimal("273.15"), "-")
    if base in ("F", "fah"):
        return op(op(op(op(k, Decimal("273.15"), "-"), Decimal(9), "*"), Decimal(5), "/"), Decimal(32), "+")
    return k


def offset(base):
    return base in ("C", "cel", "F", "fah")


def convert(value, source, target):
    (dimension, from_factor, from_power, from_base), (_, to_factor, to_power, to_base) = \
        resolve(source), resolve(target)
    try:
        if dimension == "temperature" and (offset(from_base) or offset(to_base)):
            # Through kelvin in decimal steps; the kelvin side's prefix shifts
            # the value, rounded at 28 places only if it must be.
            amount = rounded(Fraction(value) * Fraction(10) ** from_power, MAX_SCALE)
            amount = from_kelvin(kelvin_of(amount, from_base), to_base)
            result = rounded(Fraction(amount) / Fraction(10) ** to_power, 20)
        else:
            # value × from factor / to factor with the prefixes joined into one
            # power of ten, all exact, rounded once.
            result = rounded(Fraction(value) * Fraction(from_factor) / Fraction(to_factor)
                             * Fraction(10) ** (from_power - to_power), 20)
        return format(result.normalize(Context(prec=100)), "f") if result != 0 else "0"  # the engine has no -0
    except Overflow:
        return "overflow"


def unit_texts(dimension):
    """Every name of the dimension, and every prefix on its prefixable ones."""
    texts = []
    for name, (d, _, prefixable) in TABLE.items():
        if d != dimension:
            continue
        texts.append(name)
        if prefixable:
            texts += [prefix + name for prefix in PREFIXES if resolve(prefix + name)[3] == name]
    return texts


def value_text(rng):
    kind = rng.random()
    if kind < 0.3:
        return str(rng.randint(-1000, 1000))
    if kind < 0.8:
        digits = rng.randint(1, 7)
        places = rng.randint(0, 8)
        return str(Decimal(rng.randint(-(10**digits), 10**digits)).scaleb(-places))
    # Large and long values, where the steps round.
    return str(Decimal(rng.randint(-(10**27), 10**27)).scaleb(-rng.randint(0, 20)))


def conversions(rng):
    """Every name of the table both ways with names of its dimension, and
    every prefixed name once, with values of every kind."""
    lines = []
    for dimension in UNITS:
        names = [name for name, entry in TABLE.items() if entry[0] == dimension]
        texts = unit_texts(dimension)
        pairs = [(name, rng.choice(names)) for name in names for _ in range(4)]
        pairs += [(rng.choice(names), name) for name in names for _ in range(4)]
        pairs += [(text, rng.choice(texts)) for text in texts]
        for source, target in pairs:
            value = value_text(rng)
            lines.append(["convert", value, source, target, convert(Decimal(value), source, target)])
    return lines


def digits_of(n, base, width):
    text = numpy.base_repr(abs(n), base).rjust(width, "0")
    return ("-" if n < 0 else "") + text


def random_int(rng):
    return rng.choice([rng.randint(INT_MIN, INT_MAX), rng.randint(-1000, 1000), rng.choice([INT_MIN, INT_MAX, 0, -1])])


def bases(rng):
    lines = []
    for _ in range(600):
        n, base = random_int(rng), rng.randint(2, 36)
        width = rng.choice([0, 0, -5, rng.randint(1, 80)])
        lines.append(["to_base", str(n), str(base), str(width), digits_of(n, base, max(width, 0))])
    for _ in range(800):
        n, base = random_int(rng), rng.randint(2, 36)
        digits = numpy.base_repr(abs(n), base)
        digits = "".join(c.lower() if rng.random() < 0.5 else c for c in digits)
        sign = "-" if n < 0 else rng.choice(["", "", "+"])
        text = sign + digits
        if rng.random() < 0.1:
            text = "-" + text  # one minus taken off, the rest read with its own sign
        if rng.random() < 0.2:
            # A digit the base does not have, or one past the range.
            text = text + rng.choice(["Z", "z", "9", "0", "00"])
        pad = "".join(rng.choice(SPACES) for _ in range(rng.randint(0, 2)))
        lines.append(["from_base", pad + text + pad[::-1], str(base), read(text, base)])
    return lines


def read(text, base):
    """What the module reads: one minus taken off, the rest by int()."""
    negative = text.startswith("-")
    rest = text[1:] if negative else text
    try:
        value = int(rest, base)
    except ValueError:
        return "refused"
    if not INT_MIN <= value <= INT_MAX:
        return "refused"
    value = -value if negative else value
    return str(value) if INT_MIN <= value <= INT_MAX else "refused"


def main():
    rng = random.Random(SEED)
    lines = bases(rng) + conversions(rng)
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for line in lines:
            out.write("\t".join(line) + "\n")


if __name__ == "__main__":
    main()
