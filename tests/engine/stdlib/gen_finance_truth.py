#!/usr/bin/env python3
"""Writes the finance cases that finance_oracle_test.cpp checks against the
true values: loans long enough and rates high enough that (1 + rate)^nper
passes the decimal's range, late periods whose balances are that large,
discounts far into the future, small rates and payments just above the
interest. Every expected value is mpmath's at 200 digits, by the formulas
as written, from the decimal arguments themselves; a result must lie within a few units of its 27th
significant digit of it (the decimal keeps 28 or 29, each step rounding the
last), far below any digit a formula that subtracts two large balances
loses. Rows for the steps that once lost a digit or more (rates below 0,
interest over tens of thousands of periods, a rate of 0's principal
repaid) ask for ten units of the last place the decimal shows. A true
value beyond the decimal's range expects the overflow error.

Lines as in gen_finance_cases.py: member, arguments (i:INT, d:DECIMAL,
a:N,N,...), then ~VALUE~TOLERANCE or !MESSAGE.

Usage: gen_finance_truth.py OUTPUT
"""
import random
import sys
from decimal import Decimal

import mpmath

# The formulas as written subtract balances near (1 + rate)^nper, up to
# 10^64 here: 200 digits keep more than 100 of their difference.
mpmath.mp.dps = 200
SEED = 20261215
LIMIT = mpmath.mpf(2) ** 96
OVERFLOW = "The result is too large to represent."
RELATIVE = mpmath.mpf(10) ** -25
# Half a unit of the 28th place, and the rounding of a few steps there.
ABSOLUTE = mpmath.mpf(3) * mpmath.mpf(10) ** -28

rng = random.Random(SEED)
rows = []


def text(v):
    return mpmath.nstr(v, 45, min_fixed=-100, max_fixed=100, strip_zeros=True)


def emit(member, args, value, tolerance=None):
    if abs(value) >= LIMIT:
        rows.append("\t".join([member] + args + ["!" + OVERFLOW]))
        return
    if tolerance is None:
        tolerance = max(RELATIVE * abs(value), ABSOLUTE)
    rows.append("\t".join([member] + args + [f"~{text(value)}~{mpmath.nstr(tolerance, 3)}"]))


def m(x):
    return mpmath.mpf(str(x))


def last_place(v):
    """The last place the decimal shows of a value: 29 significant digits
    when they fit its 96 bits, else 28, and never past the 28th decimal."""
    if v == 0:
        return mpmath.mpf(10) ** -28
    e = int(mpmath.floor(mpmath.log10(abs(v))))
    digits = int(abs(v) * mpmath.mpf(10) ** (28 - e))
    place = e - 28 if digits < 2 ** 96 else e - 27
    return mpmath.mpf(10) ** max(place, -28)


def within_units(v):
    """Ten units of that last place: the rounding of the few steps a closed
    form takes, and no more; a step that loses a digit passes it."""
    return 10 * last_place(v)


def loan(r, n, p):
    """The payment and the balance after k payments."""
    r, p = m(r), m(p)
    g = (1 + r) ** n
    payment = p * r * g / (g - 1)

    def balance(k):
        return p * (1 + r) ** k - payment * ((1 + r) ** k - 1) / r
    return payment, balance


def loan_rows(r, n, p, per, start, end, tolerance=lambda v: None):
    payment, balance = loan(r, n, p)
    args = [f"d:{r}", f"i:{n}", f"d:{p}"]
    rate = m(r)
    interest = rate * balance(per - 1)
    # The interest paid: the payments made less the principal repaid.
    repaid = balance(start - 1) - balance(end)
    paid = (end - start + 1) * payment - repaid
    emit("pmt", args, payment, tolerance(payment))
    emit("ipmt", [f"d:{r}", f"i:{per}", f"i:{n}", f"d:{p}"], interest, tolerance(interest))
    emit("ppmt", [f"d:{r}", f"i:{per}", f"i:{n}", f"d:{p}"], payment - interest, tolerance(payment - interest))
    emit("cumipmt", args + [f"i:{start}", f"i:{end}"], paid, tolerance(paid))
    emit("cumprinc", args + [f"i:{start}", f"i:{end}"], repaid, tolerance(repaid))


def cumipmt_rows(points):
    """The interest paid, to ten units of the last place, for loans whose
    (1 + rate)^nper stays within some thousand digits of 1."""
    for r, n, p, start, end in points:
        digits(int(n * abs(mpmath.log10(1 + m(r)))) + 200 if m(r) > 0 else 200)
        payment, balance = loan(r, n, m(p))
        paid = (end - start + 1) * payment - (balance(start - 1) - balance(end))
        # Far below the last place the decimal has (10^-28) it shows 0.
        paid = paid if abs(paid) > mpmath.mpf(10) ** -60 else mpmath.mpf(0)
        emit("cumipmt", [f"d:{r}", f"i:{n}", f"d:{p}", f"i:{start}", f"i:{end}"], paid, within_units(paid))
    digits(0)


def digits(mpf_dps):
    """Enough digits for a loan whose (1 + rate)^nper is that large."""
    mpmath.mp.dps = max(200, mpf_dps)


def money():
    return Decimal(rng.randint(100, 10_000_000)).scaleb(-2)


def generate():
    # The points a hunt found wrong: late periods of long loans at high
    # rates, where the balances reach 10^28 and their differences kept a
    # few digits, and payments whose (1 + rate)^nper overflowed.
    loan_rows("0.3", 212, "60417.81", 201, 157, 201)
    loan_rows("0.3", 160, "37573.45", 120, 120, 160)
    loan_rows("0.2", 252, "58489.8", 250, 243, 252)
    loan_rows("0.3", 251, "16385.3", 251, 1, 251)
    for _ in range(40):
        r = str(Decimal(rng.randint(1, 5000)).scaleb(-4).normalize())
        n = rng.randint(1, 360)
        p = money()
        late = rng.random() < 0.6
        per = rng.randint(max(1, n - 10), n) if late else rng.randint(1, n)
        start = rng.randint(max(1, n - 20), n) if late else rng.randint(1, n)
        end = rng.randint(start, n)
        loan_rows(r, n, p, per, start, end)
    # Rates below 0, and small ones, where 1 - (1 + rate)^-nper is small.
    for r in ["-0.05", "-0.5", "0.0001", "0.000001"]:
        n = rng.randint(100, 360)
        loan_rows(r, n, money(), rng.randint(1, n), 1, n)
    # Every digit shown, to ten units of the last place: rates below 0,
    # whose powers below 1 kept only the digits 28 places hold; loans of
    # tens of thousands of periods, whose interest was summed a period at
    # a time; a rate of 0, whose principal repaid was a difference of two
    # balances.
    for r, n, p, per, start, end in [("-0.1844", 273, "31521.31", 200, 196, 197), ("-0.1136", 357, "84249.28", 31, 31, 55),
                                     ("-0.1549", 118, "19862.67", 39, 68, 99), ("-0.2034", 30, "13685.39", 21, 23, 30),
                                     ("-0.0706", 264, "95701.96", 102, 102, 261), ("-0.4725", 78, "59929.91", 19, 19, 24),
                                     ("-0.3450", 115, "45015.17", 70, 70, 114), ("-0.0308", 66, "49725.73", 30, 30, 51)]:
        loan_rows(r, n, p, per, start, end, within_units)
        emit("pv", [f"d:{r}", f"i:{n}", f"d:{p}"], m(p) / (1 + m(r)) ** n, within_units(m(p) / (1 + m(r)) ** n))
    # Drawn apart, so that the rows after them stay as they were.
    below = random.Random(SEED + 1)
    for _ in range(30):
        r = str(-Decimal(below.randint(1, 6000)).scaleb(-4).normalize())
        n = below.randint(1, 360)
        start = below.randint(1, n)
        principal = Decimal(below.randint(100, 10_000_000)).scaleb(-2)
        loan_rows(r, n, principal, below.randint(1, n), start, below.randint(start, n), within_units)
    for r, n, p, start, end in [("0.1215", 50000, "896001", 1, 50000), ("0.1006", 47066, "96265.96", 23697, 44783),
                                ("0.2627", 48458, "21123.50", 17766, 31042), ("0.0496", 49702, "55817.98", 46609, 48660),
                                ("0.000067", 223, "65706.88", 44, 190), ("0.0000075", 281, "79879.88", 68, 228)]:
        digits(int(n * mpmath.log10(1 + m(r))) + 100)
        payment, balance = loan(r, n, m(p))
        repaid = balance(start - 1) - balance(end)
        paid = (end - start + 1) * payment - repaid
        emit("cumipmt", [f"d:{r}", f"i:{n}", f"d:{p}", f"i:{start}", f"i:{end}"], paid, within_units(paid))
    digits(0)
    for n, p, start, end in [(3893, "0.0000000000000884191", 2326, 3149), (804636, "0.0029816962343", 202042, 202696),
                             (2308, "0.00000066546", 658, 1495), (1989, "0.002806233965927662", 789, 1505), (7, "1000", 3, 3)]:
        repaid = m(p) * (end - start + 1) / n
        emit("cumprinc", ["d:0", f"i:{n}", f"d:{p}", f"i:{start}", f"i:{end}"], repaid, within_units(repaid))
    # Interest over loans of up to 10^18 periods, to ten units of the last
    # place: rates below 0, whose weighted sum of the early balances kept
    # fewer digits the more periods it spanned, and rates so near 0 that a
    # loan of 10^15 periods barely grows, whose sum of the balances over
    # the payments passed the range though the interest is below 1.
    cumipmt_rows([("-0.9", 100000, "462", 1, 34363), ("0.000000000000000002", 10**15, "923", 1, 10**15),
                  ("-0.0000000000000001", 10**15, "5000", 1, 5 * 10**14), ("-0.35", 10**9, "81", 2, 10**9 - 7)])
    longer = random.Random(SEED + 2)
    spans = []
    for _ in range(24):
        n = 10 ** longer.randint(4, 18) if longer.random() < 0.5 else longer.randint(10**4, 10**10)
        # Starts within the first 10^k periods: far later, a rate well below
        # 0 leaves nothing of the balance to pay interest on.
        start = 1 if longer.random() < 0.4 else longer.randint(1, min(n, 10 ** longer.randint(1, 18)))
        end = n if longer.random() < 0.3 else longer.randint(start, n)
        p = str(Decimal(longer.randint(1, 10**9)).scaleb(-longer.randint(0, 4)))
        if longer.random() < 0.5:
            r = str(-Decimal(longer.randint(1, 9999)).scaleb(-4).normalize())
        else:
            # |rate| × nper about 10^-6 to 10: series and closed forms alike.
            places = len(str(n)) + longer.randint(-1, 6) + 2
            r = str(Decimal(longer.choice([1, -1]) * longer.randint(1, 999)).scaleb(-places))
        spans.append((r, n, p, start, end))
    cumipmt_rows(spans)
    # Rates near -0.75 over principals of 10^20 and more: the interest of
    # later periods, worked out as a product of the amount owed and the
    # periods' count before its power of 1 + rate, passed the range though
    # the power brings it far back (a loan's whole interest is about the
    # principal, negated).
    near = random.Random(SEED + 3)
    points = [("-0.75", 43, "20000000000000000000000000000", 28, 37),
              ("-0.75", 10**9, "200000000000000000000", 1, 10**9 - 1),
              ("-0.7499", 10**12, "5000000000000000000000", 1, 10**12),
              ("-0.75", 3865, "2700000000000000000000000000", 2383, 3527)]
    for _ in range(16):
        n = near.randint(2, 5000) if near.random() < 0.5 else 10 ** near.randint(6, 15)
        start = 1 if near.random() < 0.4 else near.randint(1, min(n, 60))
        end = n if near.random() < 0.3 else near.randint(start, n)
        r = str(Decimal(-7500 + near.randint(-200, 200)).scaleb(-4).normalize())
        p = str(near.randint(1, 79) * 10 ** near.randint(20, 27))
        points.append((r, n, p, start, end))
    cumipmt_rows(points)
    # Compounding and discounting over periods whose power leaves the range.
    for r, n, amount in [("0.3", 300, "87599.62"), ("0.5", 360, "0.01"), ("0.39", 242, "1000"),
                         ("-0.3", 200, "5"), ("0.01", -5000, "123.45"), ("0.2", 400, "0.0000001")]:
        emit("fv", [f"d:{r}", f"i:{n}", f"d:{amount}"], m(amount) * (1 + m(r)) ** n)
        emit("pv", [f"d:{r}", f"i:{n}", f"d:{amount}"], m(amount) / (1 + m(r)) ** n)
    flows = [Decimal(rng.randint(-10**6, 10**7)).scaleb(-2) for _ in range(400)]
    emit("npv", ["d:0.25", "a:" + ",".join(str(x) for x in flows)],
         mpmath.fsum(m(x) / (1 + m("0.25")) ** j for j, x in enumerate(flows)))
    # nper with a payment just above the interest, and with small rates.
    for r, pay, p in [("0.01", "1000.0000001", "100000"), ("0.0000001", "1", "1000"), ("0.05", "60", "1000"),
                      ("-0.02", "10", "1000")]:
        # Shown to 20 places: within one unit of the last of them.
        x = 1 - m(p) * m(r) / m(pay)
        emit("nper", [f"d:{r}", f"d:{pay}", f"d:{p}"], -mpmath.log(x) / mpmath.log(1 + m(r)), mpmath.mpf(10) ** -20)
    # effect of small rates compounded often: (1 + r/m)^m - 1 near 0.
    for r, periods in [("0.002462", 52), ("0.001253", 365), ("0.00002", 52), ("0.12", 12), ("-0.01", 4)]:
        emit("effect", [f"d:{r}", f"i:{periods}"], (1 + m(r) / periods) ** periods - 1)


generate()
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n".join(rows) + "\n")
