#!/usr/bin/env python3
"""Writes the table of linalg-module cases that linalg_oracle_test.cpp checks.

Each line is tab-separated:

    member  arg...  expected  truth  tolerance

An argument is a number or a list in brackets: "[1,2.5]" is a vector,
"[[1,2],[3,4]]" a matrix. An element with a "/" is a fraction, with a "."
a decimal, otherwise an int; every list holds one kind.

The expected display names the result's type, then its value: "int -2",
"decimal 0.6", "fraction 1/2", "array{decimal} [1, 0.5]",
"matrix{fraction} [[2/1, 0/1], [0/1, 4/1]]", or the error headline. It
comes from a second implementation of the members in Python: exact
elimination on fractions (exact on the way, each part of an answer held
to 64 bits), and the same
elimination on a model of the decimal type in which every operation is
rounded the way the type rounds it (`fit`), so that the rounded results
match digit for digit. "*" leaves the display unchecked.

`truth` is numpy's answer in binary floating point (a number or numbers
separated by spaces; "-" for none), and `tolerance` how far every number
may be from it, relative above 1 and absolute below: a second opinion that
catches a fault both implementations here would share.

Usage: gen_linalg_cases.py OUTPUT
"""
import math
import random
import sys
from fractions import Fraction

import numpy

from decimal_model import I64_MAX, I64_MIN, MAX_MANTISSA, MAX_SCALE, Failure, exact_scale, fit_fraction, overflow

SEED = 20261214
SMALLEST_PIVOT = Fraction(1, 10**20)

rng = random.Random(SEED)
rows = []


def division_by_zero():
    return Failure("DivisionByZero", "Cannot divide by zero.")


def value_failure(message):
    return Failure("Value", message)


# ---- the decimal type ----------------------------------------------------------------

class D:
    """A value of the decimal type: the exact value and its scale."""

    def __init__(self, v, s):
        self.v, self.s = Fraction(v), s

    def text(self):
        """The normalized text: no trailing zeros after the point."""
        s = min(exact_scale(self.v), self.s)
        m = abs(self.v) * 10**s
        digits = str(m.numerator).rjust(s + 1, "0")
        body = digits if s == 0 else digits[:-s] + "." + digits[-s:]
        return ("-" if self.v < 0 else "") + body


def fit(v, natural):
    """v as a value of the type (see decimal_model.fit_fraction)."""
    return D(*fit_fraction(v, natural))


def decimal_of(text):
    if "/" in text:
        f = Fraction(text)
        return d_div(D(f.numerator, 0), D(f.denominator, 0))
    whole, _, places = text.partition(".")
    return fit(Fraction(text), len(places))


def d_div(a, b):
    if b.v == 0:
        raise division_by_zero()
    q = a.v / b.v
    try:
        return fit(q, max(a.s - b.s, 0, exact_scale(q)))
    except Failure:
        raise division_by_zero()


def d_sqrt(x):
    """Correctly rounded at the largest scale that fits; 0 for no root."""
    if x.v <= 0:
        return D(0, 0)
    for t in range(MAX_SCALE, -1, -1):
        n = x.v * 10**(2 * t)
        k = math.isqrt(math.floor(n))
        half = Fraction(2 * k + 1, 2)**2
        if n > half or (n == half and k % 2 == 1):
            k += 1
        if k <= MAX_MANTISSA:
            return D(Fraction(k, 10**t), t)
    raise overflow()


class DecimalField:
    name = "decimal"

    @staticmethod
    def of(text):
        return decimal_of(text)

    @staticmethod
    def plus(a, b):
        return fit(a.v + b.v, max(a.s, b.s))

    @staticmethod
    def minus(a, b):
        return fit(a.v - b.v, max(a.s, b.s))

    @staticmethod
    def times(a, b):
        return fit(a.v * b.v, a.s + b.s)

    over = staticmethod(d_div)
    zero = staticmethod(lambda: D(0, 0))
    one = staticmethod(lambda: D(1, 0))
    qualifies = staticmethod(lambda x: abs(x.v) >= SMALLEST_PIVOT)
    magnitude = staticmethod(lambda x: abs(x.v))

    @staticmethod
    def value(x, kind):
        return ("decimal", x.text())


# ---- fractions of 64-bit parts --------------------------------------------------------

def q(v):
    v = Fraction(v)
    if not (I64_MIN <= v.numerator <= I64_MAX and v.denominator <= I64_MAX):
        raise overflow()
    return v


def q_to_decimal(x):
    return d_div(D(x.numerator, 0), D(x.denominator, 0))


class FractionField:
    name = "fraction"
    of = staticmethod(lambda text: q(Fraction(text)))
    plus = staticmethod(lambda a, b: q(a + b))
    minus = staticmethod(lambda a, b: q(a - b))
    times = staticmethod(lambda a, b: q(a * b))

    @staticmethod
    def over(a, b):
        if b == 0:
            raise division_by_zero()
        return q(a / b)

    zero = staticmethod(lambda: Fraction(0))
    one = staticmethod(lambda: Fraction(1))
    qualifies = staticmethod(lambda x: x != 0)
    magnitude = staticmethod(lambda x: abs(q_to_decimal(x).v))

    @staticmethod
    def value(x, kind):
        if kind == "int" and x.denominator == 1:
            return ("int", str(x.numerator))
        if kind == "decimal":
            return ("decimal", q_to_decimal(x).text())
        return ("fraction", f"{x.numerator}/{x.denominator}")


class EliminationFractions(FractionField):
    """Fractions as elimination works on them: exact whatever the size of
    the numbers on the way; only the answers must fit 64-bit parts."""
    plus = staticmethod(lambda a, b: a + b)
    minus = staticmethod(lambda a, b: a - b)
    times = staticmethod(lambda a, b: a * b)

    @staticmethod
    def over(a, b):
        if b == 0:
            raise division_by_zero()
        return a / b

    @staticmethod
    def value(x, kind):
        return FractionField.value(q(x), kind)


def eliminating(F):
    return EliminationFractions if F is FractionField else F


# ---- the kernels ---------------------------------------------------------------------

def dot(F, a, b):
    if len(a) != len(b):
        raise value_failure(f"linalg::dot needs vectors of the same length ({len(a)} vs {len(b)}).")
    total = F.zero()
    for x, y in zip(a, b):
        total = F.plus(total, F.times(x, y))
    return total


class PivotProduct:
    """The determinant as elimination keeps it: the field's product, but in
    decimals, from the step that would leave the range on, a mantissa near
    1 (the point moved by the double's logarithm, rounded to 28 places) and
    a power of ten."""

    def __init__(self, F):
        self.F, self.value, self.shift = F, F.one(), 0

    def take_power(self, x):
        if x.v == 0:
            return x, 0
        k = math.floor(math.log10(abs(float(x.v))))
        return fit(x.v / Fraction(10) ** k, MAX_SCALE), k

    def times(self, pivot):
        F = self.F
        if F is not DecimalField:
            self.value = F.times(self.value, pivot)
            return
        if self.shift == 0:
            try:
                self.value = F.times(self.value, pivot)
                return
            except Failure:
                pass
        m, k1 = self.take_power(self.value)
        p, k2 = self.take_power(pivot)
        self.shift += k1 + k2
        self.value = F.times(m, p)

    def negate(self):
        self.value = self.F.minus(self.F.zero(), self.value)

    def clear(self):
        self.value, self.shift = self.F.zero(), 0

    def result(self):
        if self.shift == 0 or self.value.v == 0:
            return self.value
        if self.shift < -64:
            return D(0, 0)
        if self.shift > 64:
            raise overflow()
        return fit(self.value.v * Fraction(10) ** self.shift, MAX_SCALE)


def eliminate(F, m, columns, track):
    product, r = PivotProduct(F), 0
    for c in range(columns):
        if r >= len(m):
            break
        p = None
        for i in range(r, len(m)):
            if F.qualifies(m[i][c]) and (p is None or F.magnitude(m[i][c]) >= F.magnitude(m[p][c])):
                p = i
        if p is None:
            product.clear()
            continue
        if p != r:
            m[p], m[r] = m[r], m[p]
            if track:
                product.negate()
        pivot = m[r][c]
        if track:
            product.times(pivot)
        m[r] = [F.over(x, pivot) for x in m[r]]
        for i in range(len(m)):
            f = m[i][c]
            if i != r and F.qualifies(f):
                m[i] = [F.minus(x, F.times(f, y)) for x, y in zip(m[i], m[r])]
        r += 1
    if r < columns:
        product.clear()
    return product.result() if track else None, r


def array_of(F, xs, kind):
    values = [F.value(x, kind) for x in xs]
    element = values[0][0] if values else kind
    return f"array{{{element}}} [{', '.join(v for _, v in values)}]"


def matrix_of(F, m, kind, first=0):
    values = [[F.value(x, kind) for x in row[first:]] for row in m]
    element = values[0][0][0] if values and values[0] else kind
    inner = ", ".join("[" + ", ".join(v for _, v in row) + "]" for row in values)
    return f"matrix{{{element}}} [{inner}]"


def scalar(F, x, kind):
    t, v = F.value(x, kind)
    return f"{t} {v}"


# ---- the members ---------------------------------------------------------------------

def kind_of(items):
    """The kind of a vector's or a matrix's element texts (all of one kind)."""
    flat = [x for row in items for x in (row if isinstance(row, list) else [row])]
    if any("/" in x for x in flat):
        return "fraction"
    if any("." in x for x in flat):
        return "decimal"
    return "int"


def joined(a, b):
    if "decimal" in (a, b):
        return "decimal"
    if "fraction" in (a, b):
        return "fraction"
    return "int"


def square(m, member):
    if not m or len(m[0]) != len(m):
        raise value_failure(f"linalg::{member} needs a square matrix.")
    return len(m)


def read(F, m):
    return [[F.of(x) for x in row] for row in m]


def determinant(m):
    kind = kind_of(m)
    F = DecimalField if kind == "decimal" else FractionField
    rows_ = read(F, m)
    n = square(rows_, "determinant")
    return scalar(eliminating(F), eliminate(eliminating(F), rows_, n, True)[0], kind)


def trace(m):
    kind = kind_of(m)
    F = DecimalField if kind == "decimal" else FractionField
    rows_ = read(F, m)
    n = square(rows_, "trace")
    total = F.zero()
    for i in range(n):
        total = F.plus(total, rows_[i][i])
    return scalar(F, total, kind)


def rank(m):
    F = DecimalField if kind_of(m) == "decimal" else FractionField
    rows_ = read(F, m)
    return f"int {eliminate(eliminating(F), rows_, len(rows_[0]) if rows_ else 0, False)[1]}"


def inverse(m):
    kind = "fraction" if kind_of(m) == "fraction" else "decimal"
    F = FractionField if kind == "fraction" else DecimalField
    rows_ = read(F, m)
    n = square(rows_, "inverse")
    for i in range(n):
        rows_[i] += [F.one() if i == j else F.zero() for j in range(n)]
    if eliminate(eliminating(F), rows_, n, False)[1] < n:
        raise value_failure("Matrix is singular.")
    return matrix_of(eliminating(F), rows_, kind, n)


def solve(m, b):
    kind = "fraction" if joined(kind_of(m), kind_of(b)) == "fraction" else "decimal"
    F = FractionField if kind == "fraction" else DecimalField
    rows_ = read(F, m)
    rhs = [F.of(x) for x in b]
    n = square(rows_, "solve")
    if len(rhs) != n:
        raise value_failure(f"linalg::solve needs {n} right-hand values, got {len(rhs)}.")
    for i in range(n):
        rows_[i].append(rhs[i])
    if eliminate(eliminating(F), rows_, n, False)[1] < n:
        raise value_failure("Matrix is singular.")
    return array_of(eliminating(F), [row[n] for row in rows_], kind)


def vector_dot(a, b):
    kind = joined(kind_of(a), kind_of(b))
    F = DecimalField if kind == "decimal" else FractionField
    va = [F.of(x) for x in a]
    vb = [F.of(x) for x in b]
    return scalar(F, dot(F, va, vb), kind)


def cross(a, b):
    kind = joined(kind_of(a), kind_of(b))
    F = DecimalField if kind == "decimal" else FractionField
    va = [F.of(x) for x in a]
    vb = [F.of(x) for x in b]
    if len(va) != 3 or len(vb) != 3:
        raise value_failure("linalg::cross needs two vectors of 3 elements.")
    out = [F.minus(F.times(va[i], vb[j]), F.times(va[j], vb[i])) for i, j in ((1, 2), (2, 0), (0, 1))]
    return array_of(F, out, kind)


def length(v):
    return d_sqrt(dot(DecimalField, v, v))


def norm(v):
    return f"decimal {length([decimal_of(x) for x in v]).text()}"


def normalize(v):
    items = [decimal_of(x) for x in v]
    n = length(items)
    if n.v == 0:
        raise value_failure("linalg::normalize of a zero vector.")
    return array_of(DecimalField, [d_div(x, n) for x in items], "decimal")


def distance(p, q_):
    a = [decimal_of(x) for x in p]
    b = [decimal_of(x) for x in q_]
    if len(a) != len(b):
        raise value_failure("linalg::distance needs points with the same number of coordinates.")
    return f"decimal {length([DecimalField.minus(x, y) for x, y in zip(a, b)]).text()}"


def project(a, b):
    kind = "fraction" if joined(kind_of(a), kind_of(b)) == "fraction" else "decimal"
    F = FractionField if kind == "fraction" else DecimalField
    va = [F.of(x) for x in a]
    vb = [F.of(x) for x in b]
    ab = dot(F, va, vb)
    bb = dot(F, vb, vb)
    try:
        s = F.over(ab, bb)
    except Failure:
        raise value_failure("linalg::project onto a zero vector.")
    return array_of(F, [F.times(x, s) for x in vb], kind)


# ---- numpy's opinion -----------------------------------------------------------------

def floats(items):
    if items and isinstance(items[0], list):
        return numpy.array([[float(Fraction(x)) for x in row] for row in items])
    return numpy.array([float(Fraction(x)) for x in items])


def np_truth(member, args):
    """numpy's numbers for a member's result, or None where it has no say."""
    if member == "determinant":
        return [numpy.linalg.det(floats(args[0]))]
    if member == "inverse":
        return list(numpy.linalg.inv(floats(args[0])).flatten())
    if member == "solve":
        return list(numpy.linalg.solve(floats(args[0]), floats(args[1])))
    if member == "rank":
        return [numpy.linalg.matrix_rank(floats(args[0]))]
    if member == "trace":
        return [numpy.trace(floats(args[0]))]
    if member == "dot":
        return [numpy.dot(floats(args[0]), floats(args[1]))]
    if member == "cross":
        return list(numpy.cross(floats(args[0]), floats(args[1])))
    if member == "norm":
        return [numpy.linalg.norm(floats(args[0]))]
    if member == "distance":
        return [numpy.linalg.norm(floats(args[0]) - floats(args[1]))]
    if member == "normalize":
        v = floats(args[0])
        return list(v / numpy.linalg.norm(v))
    if member == "angle":
        a, b = floats(args[0]), floats(args[1])
        c = numpy.dot(a, b) / (numpy.linalg.norm(a) * numpy.linalg.norm(b))
        return [math.acos(max(-1.0, min(1.0, c)))]
    if member == "project":
        a, b = floats(args[0]), floats(args[1])
        return list(b * (numpy.dot(a, b) / numpy.dot(b, b)))
    return None


def numbers_in(display):
    """The numbers of an expected display, fractions as their values."""
    body = display.split(" ", 1)[1].replace("[", " ").replace("]", " ").replace(",", " ")
    return [float(Fraction(x)) for x in body.split()]


MEMBERS = {
    "determinant": determinant, "trace": trace, "rank": rank, "inverse": inverse, "solve": solve,
    "dot": vector_dot, "cross": cross, "norm": norm, "normalize": normalize, "distance": distance,
    "project": project,
}


def arg_text(arg):
    if isinstance(arg, list):
        return "[" + ",".join(arg_text(x) for x in arg) + "]"
    return arg


def emit(member, args, tolerance="1e-9", expected=None):
    """One row; `expected` None computes it here, "*" checks only numpy's."""
    if expected is None:
        try:
            expected = MEMBERS[member](*args)
        except Failure as failure:
            expected = failure.headline
    truth = None
    if "Error: " not in expected:
        truth = np_truth(member, args)
    if truth is not None and expected != "*":
        # The generator's own sanity: both implementations here agree with numpy.
        for got, want in zip(numbers_in(expected), truth):
            assert abs(got - want) <= float(tolerance) * max(1.0, abs(want)), (member, args, expected, truth)
    truth_text = " ".join(repr(float(x)) for x in truth) if truth is not None else "-"
    rows.append("\t".join([member] + [arg_text(a) for a in args] + [expected, truth_text, tolerance]))


# ---- the cases -----------------------------------------------------------------------

def int_text(lo=-9, hi=9):
    return str(rng.randint(lo, hi))


def decimal_text():
    return f"{rng.randint(-999, 999) / 100:.2f}"


def fraction_text():
    return f"{rng.randint(-9, 9)}/{rng.randint(1, 9)}"


def random_matrix(n, cols, element):
    return [[element() for _ in range(cols)] for _ in range(n)]


def singular(m, element_kind):
    """m with its last row made the sum of the first two (n >= 3) or twice
    the first (n = 2), in the matrix's own kind."""
    rows_ = [[Fraction(x) for x in row] for row in m]
    last = [a + b for a, b in zip(rows_[0], rows_[1])] if len(m) >= 3 else [2 * a for a in rows_[0]]

    def text(v):
        if element_kind == "fraction":
            return f"{v.numerator}/{v.denominator}"
        if element_kind == "decimal":
            return f"{float(v):.2f}"
        return str(v)
    return m[:-1] + [[text(v) for v in last]]


def matrix_cases():
    kinds = [("int", int_text), ("decimal", decimal_text), ("fraction", fraction_text),
             ("int", lambda: rng.choice(["-2", "-1", "0", "1", "2"]))]  # ties, swaps and zero columns
    for kind, element in kinds:
        for n in range(1, 7):
            for _ in range(6):
                m = random_matrix(n, n, element)
                if abs(numpy.linalg.det(floats(m))) < 0.5 or numpy.linalg.cond(floats(m)) > 1e4:
                    continue  # well-conditioned ones, so that numpy's second opinion is sharp
                b = [element() for _ in range(n)]
                emit("determinant", [m])
                emit("trace", [m])
                emit("rank", [m])
                emit("inverse", [m])
                emit("solve", [m, b])
                if kind != "fraction":
                    emit("solve", [m, [fraction_text() for _ in range(n)]])
            if n >= 2:
                for _ in range(3):
                    m = singular(random_matrix(n, n, element), kind)
                    emit("determinant", [m], tolerance="1e-6")
                    emit("rank", [m])
                    emit("inverse", [m])
                    emit("solve", [m, [element() for _ in range(n)]])
        for r, c in [(2, 3), (3, 2), (1, 4), (4, 1), (3, 5)]:
            m = random_matrix(r, c, element)
            emit("rank", [m])
            emit("determinant", [m])
            emit("inverse", [m])
    # Ill-conditioned decimal matrices: only the exact model can say what
    # the rounded elimination gives, so numpy is not asked.
    for n in range(2, 6):
        hilbert = [[f"{1 / (i + j + 1):.6f}" for j in range(n)] for i in range(n)]
        for member in ("determinant", "inverse", "rank"):
            try:
                expected = MEMBERS[member](hilbert)
            except Failure as failure:
                expected = failure.headline
            rows.append("\t".join([member, arg_text(hilbert), expected, "-", "0"]))
    # Pivots whose product passes the decimal's range on the way to a
    # determinant within it.
    for m in ([["100000000000000000000.0", "0.0", "0.0"], ["0.0", "100000000000000000000.0", "0.0"],
               ["0.0", "0.0", "0.00000000000000000001"]],
              [["0.0", "30000000000000000.5"], ["20000000000000000.25", "7.0"]],
              [["900000000000000.0", "1.0", "0.0"], ["1.0", "800000000000000.0", "0.0"], ["0.0", "0.0", "0.00000000000001"]]):
        emit("determinant", [m])
    # Pivots near 10^-20.
    for tiny in ["0.00000000000000000001", "0.000000000000000000009", "0.000000000000000000011"]:
        for m in ([[tiny]], [[tiny, "0.0"], ["0.0", "1.0"]], [["1.0", "1.0"], ["1.0", "1." + tiny[2:]]]):
            for member in ("determinant", "inverse", "rank"):
                try:
                    expected = MEMBERS[member](m)
                except Failure as failure:
                    expected = failure.headline
                rows.append("\t".join([member, arg_text(m), expected, "-", "0"]))


def vector_cases():
    makers = {"int": int_text, "decimal": decimal_text, "fraction": fraction_text}
    for ka in makers:
        for kb in makers:
            for n in (0, 1, 2, 3, 3, 5):
                a = [makers[ka]() for _ in range(n)]
                b = [makers[kb]() for _ in range(n)]
                if n == 0:
                    a, b = [], []
                emit("dot", [a, b])
                emit("cross", [a, b])
                emit("project", [a, b])
                if ka == kb:
                    emit("distance", [a, b])
                    emit("norm", [a])
                    emit("normalize", [a])
                    if any(Fraction(x) for x in a) and any(Fraction(x) for x in b):
                        emit("angle", [a, b], expected="*", tolerance="1e-12")
    # Results beyond the range: a fraction part past 64 bits, decimal sums
    # and differences past 2^96.
    emit("determinant", [[["1/3000000000", "0/1"], ["0/1", "1/4000000000"]]])
    emit("inverse", [[["1/3000000000", "1/3"], ["1/5", "1/4000000000"]]])
    emit("dot", [["50000000000000000000000000000.0", "50000000000000000000000000000.0"], ["1.0", "1.0"]])
    emit("distance", [["-70000000000000000000000000000.0"], ["70000000000000000000000000000.0"]])
    emit("dot", [["1", "2", "3"], ["1", "2"]])
    emit("distance", [["1.5"], ["1.5", "2.5"]])
    emit("project", [["1", "1"], ["0", "0"]])


matrix_cases()
vector_cases()

with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n".join(rows) + "\n")
