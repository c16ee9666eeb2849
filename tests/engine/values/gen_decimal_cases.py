#!/usr/bin/env python3
"""Writes the table of decimal and fraction cases that decimal_oracle_test.cpp
checks, computed with Python's decimal and fractions modules.

Each line is: operation, tab-separated operands, and the expected result
("none" where the operation has no value). Decimal results are written in
the plain text form (all digits of the scale), so a row checks the value and
the scale at once.

The decimal type keeps a 96-bit mantissa and a scale of 0..28; an exact
result that needs more is rounded half to even to the largest scale <= 28 at
which the mantissa fits (`fit` below). The random operands come from a fixed
seed, so the table is the same on every run.

Usage: gen_decimal_cases.py OUTPUT
"""
import math
import random
import re
import struct
import sys
from decimal import (ROUND_CEILING, ROUND_DOWN, ROUND_FLOOR, ROUND_HALF_EVEN, ROUND_HALF_UP, Context,
                     Decimal, localcontext)
from fractions import Fraction

SEED = 20261212
MAX = 2**96 - 1
MAX_SCALE = 28
# Working precision of the oracle's transcendental functions, far beyond the
# 29 digits the type keeps, so rounding the oracle's value once more is safe.
PREC = 120
I64_MIN, I64_MAX = -2**63, 2**63 - 1

MODES = {
    "HalfAwayFromZero": ROUND_HALF_UP,
    "HalfEven": ROUND_HALF_EVEN,
    "TowardZero": ROUND_DOWN,
    "Floor": ROUND_FLOOR,
    "Ceiling": ROUND_CEILING,
}

rng = random.Random(SEED)
rows = []


def emit(*fields):
    rows.append("\t".join(str(f) for f in fields))


# ---- the decimal type's value model ------------------------------------------

def text(m, s, neg):
    """Plain text of mantissa m at scale s."""
    digits = str(m).rjust(s + 1, "0")
    body = digits if s == 0 else digits[:-s] + "." + digits[-s:]
    return ("-" if neg and m != 0 else "") + body


def value(t):
    """Exact value of a plain decimal text."""
    return Fraction(Decimal(t))


def scale_of(t):
    return len(t.split(".")[1]) if "." in t else 0


def fit(v, natural):
    """v (a Fraction) rounded half to even at the largest scale <= natural
    (and <= 28) whose mantissa fits 96 bits; None when scale 0 does not fit."""
    t = min(natural, MAX_SCALE)
    while t >= 0:
        m = round(abs(v) * 10**t)  # Fraction rounds half to even
        if m <= MAX:
            return text(m, t, v < 0)
        t -= 1
    return None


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


def show(r):
    return "none" if r is None else r


# ---- operands -----------------------------------------------------------------

EDGE = [
    "0", "1", "-1", "0.5", "-0.5", "1.5", "2.5", "-2.5", "0.0000000000000000000000000001",
    "79228162514264337593543950335", "-79228162514264337593543950335", "79228162514264337593543950334",
    "7.9228162514264337593543950335", "0.7922816251426433759354395033", "39614081257132168796771975168",
    "10000000000000000000000000000", "0.00", "1.000", "3", "7", "0.3333333333333333333333333333",
    "18446744073709551615", "18446744073709551616", "-9223372036854775808", "9223372036854775807",
    "123.45", "6.78", "0.1", "10",
]


def random_decimal(max_bits=96):
    bits = rng.randint(0, max_bits)
    m = rng.getrandbits(bits) if bits else 0
    s = rng.randint(0, MAX_SCALE)
    return text(m, s, rng.random() < 0.4)


def typical_decimal():
    """2..6 places, below 10^12: the operands of everyday data."""
    s = rng.randint(0, 6)
    m = rng.randint(0, 10**12 * 10**s)
    return text(m, s, rng.random() < 0.3)


def operand():
    r = rng.random()
    if r < 0.15:
        return rng.choice(EDGE)
    if r < 0.4:
        return typical_decimal()
    return random_decimal()


# ---- arithmetic ---------------------------------------------------------------

# Quotients at the edges: ties at the 28th place, a rounding that reaches
# 2^96, exact quotients with more places than either operand, huge and tiny.
FIXED_PAIRS = [
    ("1", "536870912"), ("0.0000000000000000000000000001", "2"), ("0.0000000000000000000000000003", "2"),
    ("0.0000000000000000000000000003", "-2"), ("7.9228162514264337593543950335", "0.9999999999999999999999999999"),
    ("79228162514264337593543950335", "0.9999999999999999999999999999"), ("79228162514264337593543950335", "10"),
    ("79228162514264337593543950335", "-0.5"), ("1", "3"), ("2", "3"), ("1", "8"), ("1.00", "8"), ("10", "4.0"),
    ("0.000", "7"), ("1", "79228162514264337593543950335"), ("79228162514264337593543950335", "3"),
    ("39614081257132168796771975167", "0.5"), ("3961408125713216879677197516.8", "0.05"), ("1.5", "0.0000000000000000000000000001"),
]


def binary_cases(n):
    pairs = FIXED_PAIRS + [(operand(), operand()) for _ in range(n)]
    for a, b in pairs:
        va, vb = value(a), value(b)
        sa, sb = scale_of(a), scale_of(b)
        emit("add", a, b, show(fit(va + vb, max(sa, sb))))
        emit("sub", a, b, show(fit(va - vb, max(sa, sb))))
        emit("mul", a, b, show(fit(va * vb, sa + sb)))
        emit("cmp", a, b, (va > vb) - (va < vb))
        if vb == 0:
            emit("div", a, b, "none")
            emit("rem", a, b, "none")
            continue
        q = va / vb
        emit("div", a, b, show(fit(q, max(sa - sb, 0, exact_scale(q)))))
        trunc_q = math.trunc(q)
        emit("rem", a, b, show(fit(va - vb * trunc_q, max(sa, sb))))


def rounding_edge_cases():
    # Halves and near-halves at every position for every mode.
    for _ in range(150):
        places = rng.randint(0, 27)
        extra = rng.randint(1, MAX_SCALE - places)
        s = places + extra
        whole = rng.randint(0, 10**min(places + 3, 20))
        tail = rng.choice([5 * 10**(extra - 1), 5 * 10**(extra - 1) - 1, 5 * 10**(extra - 1) + 1,
                           rng.randint(0, 10**extra - 1)])
        m = whole * 10**extra + tail
        if m > MAX:
            continue
        t = text(m, s, rng.random() < 0.5)
        for mode in MODES:
            yield t, places, mode
    for _ in range(100):
        yield operand(), rng.randint(0, MAX_SCALE), rng.choice(list(MODES))


def rounding_cases():
    for t, places, mode in rounding_edge_cases():
        d = Decimal(t)
        if places >= scale_of(t):
            expected = t
        else:
            with localcontext() as ctx:
                ctx.prec = 100
                r = d.quantize(Decimal(1).scaleb(-places), rounding=MODES[mode])
            expected = fit(Fraction(r), places)
        emit("round_dp", t, places, mode, show(expected))
    for _ in range(400):
        t = operand()
        digits = rng.randint(1, 30)
        mode = rng.choice(list(MODES))
        d = Decimal(t)
        r = Context(prec=digits, rounding=MODES[mode]).plus(d)
        if d == 0 or len(d.as_tuple().digits) <= digits:
            expected = t
        elif r.as_tuple().exponent > 0:
            expected = fit(Fraction(r), 0)
            if expected is not None and scale_of(expected) != 0:
                expected = None
        else:
            expected = text(abs(int(r.scaleb(-r.as_tuple().exponent))), -r.as_tuple().exponent, r < 0)
        emit("round_sf", t, digits, mode, show(expected))
    for _ in range(300):
        t = operand()
        scale = rng.randint(0, MAX_SCALE)
        v = value(t)
        m = round(abs(v) * 10**scale)
        emit("rescale", t, scale, show(text(m, scale, v < 0) if m <= MAX else None))


def integral_cases():
    for _ in range(400):
        t = operand()
        v, s = value(t), scale_of(t)
        emit("trunc", t, fit(Fraction(math.trunc(v)), s))
        emit("floor", t, fit(Fraction(math.floor(v)), s))
        emit("ceil", t, fit(Fraction(math.ceil(v)), s))
        emit("fract", t, fit(v - math.trunc(v), s))
        emit("normalize", t, fit(v, min(exact_scale(v), s)))
        i = math.trunc(v)
        emit("to_i64", t, i if I64_MIN <= i <= I64_MAX else "none")
        emit("to_f64", t, repr(float(v)))


# ---- text ---------------------------------------------------------------------

GRAMMAR = re.compile(r"[+-]?(?=\.?\d)(\d+(_\d+)*)?(\.(\d+(_\d+)*)?)?([eE][+-]?\d+)?", re.ASCII)


def parse_expected(t):
    if not GRAMMAR.fullmatch(t):
        return None
    d = Decimal(t.replace("_", ""))
    exp = d.as_tuple().exponent
    return fit(Fraction(d), max(-exp, 0))


def with_underscores(digits):
    out = digits[0]
    for ch in digits[1:]:
        if rng.random() < 0.15:
            out += "_"
        out += ch
    return out


def parse_cases():
    fixed = [
        "5.", ".5", "-.5", "+7", "1_000.5", "1.5e3", "2E-4", "1.50e1", "1e5", "0e100", "-0", "-0.00",
        "1e-1000", "1e29", "7.9228162514264337593543950335e28", "7.9228162514264337593543950336e28",
        "0.00000000000000000000000000005", "0.00000000000000000000000000015", "0.000000000000000000000000000050001",
        "79228162514264337593543950335.4", "79228162514264337593543950335.5", "79228162514264337593543950334.5",
        "1.23456789012345678901234567890123", "12345678901234567890123456789.5", "0." + "0" * 60 + "1",
        "1" + "0" * 60 + "e-60", "3" * 70 + "e-60", "0.000_1", "1e+0", "1E-0", "-1e-28", "1e-29", "5e-29",
        "",  "-", "+", ".", "e5", "1e", "1e+", "1e-x", "1.2.3", "1__0", "_1", "1_", "1_.5", "1._5", "1 ",
        " 1", "1,000", "0x10", "1e5.5", "--1", "+-1", "inf", "NaN", "1e1_0", "١", "1.5e3e2",
        # 19 digits fit 64 bits and take the short reader; 20 do not.
        "9999999999999999999", "-99999999999999999999", "-0.000000000000000001", "1.000000000000000000",
        "18446744073709551615", "1.8446744073709551616", "-.", "+.5", "5..", "1.5-",
    ]
    for t in fixed:
        emit("parse", t, show(parse_expected(t)))
    for _ in range(400):
        m = rng.getrandbits(rng.randint(1, 200))
        digits = str(m)
        point = rng.randint(0, len(digits))
        body = with_underscores(digits[:point]) if point else ""
        frac = digits[point:]
        t = body + ("." + (with_underscores(frac) if frac else "") if point < len(digits) or rng.random() < 0.3 else "")
        if not any(ch.isdigit() for ch in t):
            t = "0" + t
        if rng.random() < 0.3:
            t += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.randint(0, 70))
        if rng.random() < 0.4:
            t = rng.choice("+-") + t
        emit("parse", t, show(parse_expected(t)))


def float_cases():
    specials = [0.0, -0.0, 0.1, 0.3, 1.0, -2.5, 1e16, 1e22, 1e23, 5e-324, 1e-28, 1e-29, 4.9e-29, 5e-29,
                2.0**96, -2.0**96, 2.0**96 - 2.0**43, 123456789.123456789, 1.7976931348623157e308,
                float("inf"), float("-inf"), float("nan"), 0.1 + 0.2, 9007199254740993.0]
    values = specials + [struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0] for _ in range(100)]
    values += [rng.uniform(-1, 1) * 10**rng.randint(-32, 30) for _ in range(300)]
    for x in values:
        if not math.isfinite(x) or abs(x) >= 2.0**96:
            expected = None
        else:
            # The shortest digits that read back as x, without trailing zeros.
            d = Decimal(repr(x)).normalize()
            expected = fit(Fraction(d), max(-d.as_tuple().exponent, 0))
        emit("from_f64", repr(x), show(expected))


# ---- functions ----------------------------------------------------------------

def inexact(d):
    """A computed (inexact) function value, rounded to the largest scale."""
    return fit(Fraction(d), MAX_SCALE)


def pi(prec):
    with localcontext() as ctx:
        ctx.prec = prec + 10
        # Machin: pi = 16 atan(1/5) - 4 atan(1/239)
        def atan_inv(n):
            total, power, k = Decimal(0), Decimal(1) / n, 0
            while power != 0:
                term = power / (2 * k + 1)
                total += -term if k % 2 else term
                power /= n * n
                k += 1
                if power < Decimal(10) ** -(prec + 10):
                    break
            return total
        return +(16 * atan_inv(5) - 4 * atan_inv(239))


def sin_cos(x):
    with localcontext() as ctx:
        ctx.prec = PREC + 40
        p = pi(PREC + 40)
        r = x % (2 * p)
        r2 = r * r
        s, term, i = r, r, 1
        while abs(term) > Decimal(10) ** -(PREC + 30):
            term = -term * r2 / ((2 * i) * (2 * i + 1))
            s += term
            i += 1
        c, term, i = Decimal(1), Decimal(1), 1
        while abs(term) > Decimal(10) ** -(PREC + 30):
            term = -term * r2 / ((2 * i - 1) * (2 * i))
            c += term
            i += 1
        return s, c


def function_operand():
    r = rng.random()
    if r < 0.3:
        return text(rng.randint(0, 10**6), rng.randint(0, 6), rng.random() < 0.3)
    if r < 0.5:
        return text(rng.getrandbits(rng.randint(1, 96)), MAX_SCALE, rng.random() < 0.3)
    return random_decimal()


def function_cases():
    exps = ["0", "1", "-1", "66", "66.5", "66.6", "-65", "-65.2", "-66", "67", "-70", "0.0000000000000000000000000001",
            "0.00000000000000000001", "2.3025850929940456840179914547"]
    lns = ["1", "1.000", "2", "10", "0.5", "0.0000000000000000000000000001", "79228162514264337593543950335",
           "1.0000000000000000000000000001", "0.9999999999999999999999999999", "0", "-1", "2.7182818284590452353602874714"]
    trig = ["0", "1", "-1", "3.1415926535897932384626433833", "1.5707963267948966192313216916",
            "79228162514264337593543950335", "355", "-355", "0.0000000000000000000000000001", "100000000000000"]
    sqrts = ["0", "0.00", "4", "4.00", "2.25", "0.0625", "2", "0.0000000000000000000000000001", "1.0",
             "79228162514264337593543950335", "0.01", "100", "-4", "6.25", "1522756", "0.0000000000000000000000000004"]
    for _ in range(150):
        places = rng.randint(0, 6)
        exps.append(text(rng.randint(0, 67 * 10**places), places, rng.random() < 0.5))
        lns.append(function_operand().lstrip("-"))
        trig.append(function_operand())
        sqrts.append(function_operand().lstrip("-"))
    for t in exps:
        v = Decimal(t)
        if v == 0:
            emit("exp", t, "1")
            continue
        with localcontext() as ctx:
            ctx.prec, ctx.Emax, ctx.Emin = PREC, 10**6, -10**6
            emit("exp", t, show(inexact(ctx.exp(v))))
    for t in lns:
        v = Decimal(t)
        if v <= 0:
            emit("ln", t, "none")
        elif v == 1:
            emit("ln", t, "0")
        else:
            with localcontext() as ctx:
                ctx.prec = PREC
                emit("ln", t, show(inexact(ctx.ln(v))))
    for t in trig:
        v = Decimal(t)
        if v == 0:
            emit("sin", t, "0")
            emit("cos", t, "1")
            emit("tan", t, "0")
            continue
        s, c = sin_cos(v)
        emit("sin", t, show(inexact(s)))
        emit("cos", t, show(inexact(c)))
        with localcontext() as ctx:
            ctx.prec = PREC
            emit("tan", t, show(inexact(s / c)))
    for t in sqrts:
        v = Decimal(t)
        if v < 0:
            emit("sqrt", t, "none")
            continue
        with localcontext() as ctx:
            ctx.prec = PREC
            root = ctx.sqrt(v)
        fr = Fraction(root)
        if fr * fr == Fraction(v):  # exact: the smallest scale, at least half the operand's
            emit("sqrt", t, fit(fr, max(exact_scale(fr), (scale_of(t) + 1) // 2)))
        else:
            emit("sqrt", t, inexact(root))


def power_operand():
    r = rng.random()
    if r < 0.4:
        return text(rng.randint(0, 2000), rng.randint(0, 3), rng.random() < 0.4)
    if r < 0.6:
        return text(10**8 + rng.randint(-1000, 1000), 8, rng.random() < 0.2)  # close to 1
    return function_operand()


def powi_expected(t, n):
    v, s = value(t), scale_of(t)
    if n == 0:
        return "1"
    if v == 0:
        return None if n < 0 else fit(Fraction(0), s * n)
    if abs(n) > 400:
        # Too many digits for exact rationals: a 120-digit power, rounded.
        with localcontext() as ctx:
            ctx.prec, ctx.Emax, ctx.Emin = PREC, 10**9, -10**9
            r = ctx.power(Decimal(t), n)
        if abs(r) > 2 * MAX:
            return None
        if abs(r) < Decimal("1e-40"):
            r = Decimal(0)
        natural = s * n if n > 0 else MAX_SCALE
        if n < 0 and abs(v.numerator) == 1 and v.denominator == 1:
            natural = 0
        return fit(Fraction(r), natural)
    p = v**n
    if p.numerator.bit_length() - p.denominator.bit_length() > 100:
        return None
    return fit(p, s * n if n > 0 else exact_scale(p))


def power_cases():
    fixed = [("0", 0), ("0", 5), ("0.00", 3), ("0", -1), ("2", 95), ("2", 96), ("-2", 95), ("2", -2), ("4.0", -1),
             ("0.5", 29), ("0.5", 100), ("1.0", 30), ("1.0", 3000), ("-1", 10**18 + 1), ("-1", -(10**18)),
             ("1", 2**63 - 1), ("10", 28), ("10", 29), ("0.1", -28), ("0.1", -29), ("3", -70), ("1.5", -100),
             ("1.0000000001", 1000), ("0.9999999999", 100000), ("1.00", -300)]
    cases = list(fixed)
    for _ in range(300):
        cases.append((power_operand(), rng.randint(-40, 40)))
    for _ in range(40):
        cases.append((text(10**8 + rng.randint(-100, 100), 8, False), rng.randint(401, 10**6)))
    for t, n in cases:
        emit("powi", t, n, show(powi_expected(t, n)))
    powd = [("4", "0.5"), ("2", "0.5"), ("0", "0.5"), ("0", "-0.5"), ("-8", "0.5"), ("1", "0.3"), ("1.000", "7.5"),
            ("2", "3.0"), ("-2", "3.00"), ("2", "-2.0"), ("10", "28.5"), ("10", "-28.5"), ("0.5", "200.5"),
            ("2", "96.5"), ("-1", "100000000000000000000000000"), ("-1", "100000000000000000000000001"),
            ("2", "100000000000000000000000000"), ("2", "-100000000000000000000000000"),
            ("1.0000000000000000000000000001", "1000000000000000000000000000.5")]
    for _ in range(200):
        base = text(rng.randint(1, 10**6), rng.randint(0, 6), False)
        exponent = text(rng.randint(0, 5000), rng.randint(1, 4), rng.random() < 0.4)
        powd.append((base, exponent))
    for base, exponent in powd:
        vb, ve = Decimal(base), Decimal(exponent)
        if ve == ve.to_integral_value():
            n = int(ve)
            if abs(n) > 10**6:  # only 0, 1 and -1 survive such exponents
                if abs(vb) == 1:
                    expected = text(1, 0, vb < 0 and n % 2 == 1)
                else:
                    expected = None if (abs(vb) > 1) == (n > 0) else fit(Fraction(0), MAX_SCALE)
            else:
                expected = powi_expected(base, n)
        elif vb < 0 or (vb == 0 and ve < 0):
            expected = None
        elif vb == 0:
            expected = "0"
        elif vb == 1:
            expected = "1"
        else:
            with localcontext() as ctx:
                ctx.prec, ctx.Emax, ctx.Emin = PREC, 10**6, -10**6
                expected = inexact(ctx.power(vb, ve))
        emit("powd", base, exponent, show(expected))


# ---- fractions ----------------------------------------------------------------

def frac_text(f):
    return f"{f.numerator}/{f.denominator}"


def frac_result(n, d):
    if d == 0:
        return "divzero"
    f = Fraction(n, d)
    if not (I64_MIN <= f.numerator <= I64_MAX and f.denominator <= I64_MAX):
        return "overflow"
    return frac_text(f)


def random_fraction():
    bits = rng.choice([3, 8, 20, 32, 40, 62, 63])
    n = rng.randint(-2**bits, 2**bits - 1)
    d = rng.randint(1, 2**rng.choice([3, 8, 20, 32, 40, 63]) - 1)
    f = Fraction(n, d)
    if f.numerator < I64_MIN or f.numerator > I64_MAX:
        f = Fraction(I64_MIN, 1)
    return f


def fraction_cases():
    for _ in range(300):
        x, y = random_fraction(), random_fraction()
        a, b, c, e = x.numerator, x.denominator, y.numerator, y.denominator
        emit("fadd", frac_text(x), frac_text(y), frac_result(a * e + c * b, b * e))
        emit("fsub", frac_text(x), frac_text(y), frac_result(a * e - c * b, b * e))
        emit("fmul", frac_text(x), frac_text(y), frac_result(a * c, b * e))
        emit("fdiv", frac_text(x), frac_text(y), frac_result(a * e, b * c))
        emit("fcmp", frac_text(x), frac_text(y), (x > y) - (x < y))
        q = Fraction(a, b)
        emit("ftodec", frac_text(x), fit(q, exact_scale(q)))
    for _ in range(150):
        x = random_fraction() if rng.random() < 0.5 else Fraction(rng.randint(-9, 9), rng.randint(1, 9))
        k = rng.randint(-70, 70)
        if k < 0 and x == 0:
            expected = "divzero"
        else:
            p = x**k
            expected = frac_result(p.numerator, p.denominator)
        emit("fpowi", frac_text(x), k, expected)
    for _ in range(200):
        t = operand() if rng.random() < 0.5 else typical_decimal()
        v = value(t)
        emit("ffromdec", t, frac_result(v.numerator, v.denominator))


def main():
    binary_cases(700)
    rounding_cases()
    integral_cases()
    parse_cases()
    float_cases()
    function_cases()
    power_cases()
    fraction_cases()
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
