#!/usr/bin/env python3
"""Writes the finance cases that finance_oracle_test.cpp checks.

The decimal members (npv, fv, pv, pmt, ipmt, ppmt, cumipmt, cumprinc, nper,
effect, sln, syd, ddb, db) are worked out with Python's decimal module at 40
digits by their formulas as written; the program keeps about 28 digits, and
the loan members rearrange the formulas so that no two large balances are
subtracted, so those rows carry a tolerance (gen_finance_truth.py has the
loans whose balances are too large for it). The float members irr,
xirr and nominal are a line-by-line transcription of the same
search and sums in the same IEEE doubles, with the C library's pow, expm1
and log1p, and the same estimates of their rounding, so their rows must match
to the last digit shown. rate, xnpv and mirr work in double-double: their
rows are the true values (mpmath at 60 digits) rounded to 13 digits.

Lines (tab-separated): member, arguments, expected. An argument is i:INT,
d:DECIMAL, a:N,N,... (an array of numbers, all ints or all decimals) or
t:DATE,DATE,... (an array of dates). The expected field is =TEXT (exactly
that decimal), ~TEXT~TOL (within TOL of it) or !MESSAGE (that error).

Usage: gen_finance_cases.py OUTPUT
"""
import datetime
import math
import random
import sys
from decimal import ROUND_HALF_EVEN, Context, Decimal, localcontext

import mpmath

SEED = 20261213
MAX = 2**96 - 1
ORACLE = Context(prec=40, rounding=ROUND_HALF_EVEN)
OVERFLOW = "The result is too large to represent."

rng = random.Random(SEED)
rows = []
paths = {"newton": 0, "bisection": 0}


class Fail(Exception):
    pass


def emit(member, args, expected):
    rows.append("\t".join([member] + args + [expected]))


def show(d):
    """A decimal's plain digits, no exponent, no trailing zeros."""
    d = d.normalize(ORACLE)
    return "0" if d == 0 else format(d, "f")


# ---- argument texts ----------------------------------------------------------

def i(n):
    return f"i:{n}"


def d(x):
    return f"d:{x}"


def a(xs):
    return "a:" + ",".join(str(x) for x in xs)


def t(dates):
    return "t:" + ",".join(x.isoformat() for x in dates)


# ---- the decimal members, at 40 digits ----------------------------------------

def checked(x):
    if abs(x) > MAX:
        raise Fail(OVERFLOW)
    return x


def growth(rate, n):
    base = ORACLE.add(Decimal(1), rate)
    if base == 0 and n < 0:
        raise Fail(OVERFLOW)
    return checked(ORACLE.power(base, n))


def payment(rate, nper, principal):
    if nper < 1:
        raise Fail("A loan needs at least one period.")
    if rate == 0:
        return ORACLE.divide(principal, nper)
    g = growth(rate, nper)
    return ORACLE.divide(ORACLE.multiply(ORACLE.multiply(principal, rate), g), ORACLE.subtract(g, 1))


def balance(rate, nper, principal, paid):
    p = payment(rate, nper, principal)
    if rate == 0:
        return ORACLE.subtract(principal, ORACLE.multiply(p, paid))
    g = growth(rate, paid)
    return ORACLE.subtract(ORACLE.multiply(principal, g),
                           ORACLE.divide(ORACLE.multiply(p, ORACLE.subtract(g, 1)), rate))


def interest(rate, per, nper, principal):
    if per < 1 or per > nper:
        raise Fail(f"The period must be 1 to {nper}, not {per}.")
    return ORACLE.multiply(balance(rate, nper, principal, per - 1), rate)


def npv(rate, flows):
    total = Decimal(0)
    for e, flow in enumerate(flows):
        total = ORACLE.add(total, ORACLE.divide(Decimal(flow), growth(rate, e)))
    return total


def cumipmt(rate, nper, principal, start, end):
    if end < start:
        raise Fail("finance::cumipmt's start comes after its end.")
    total = Decimal(0)
    for per in range(start, end + 1):
        total = ORACLE.add(total, interest(rate, per, nper, principal))
    return total


def cumprinc(rate, nper, principal, start, end):
    if not (end <= nper and 1 <= start <= end):
        raise Fail(f"finance::cumprinc needs 1 ≤ start ≤ end ≤ {nper}.")
    return ORACLE.subtract(balance(rate, nper, principal, start - 1), balance(rate, nper, principal, end))


def nper(rate, pay, principal):
    if pay <= 0:
        raise Fail("finance::nper's payment must be positive.")
    if rate == 0:
        return ORACLE.divide(principal, pay)
    x = ORACLE.subtract(1, ORACLE.divide(ORACLE.multiply(principal, rate), pay))
    if x <= 0:
        raise Fail("finance::nper: that payment doesn't cover the interest, so the loan is never repaid.")
    b = ORACLE.add(1, rate)
    if b <= 0:
        raise Fail(OVERFLOW)
    n = ORACLE.divide(-ORACLE.ln(x), ORACLE.ln(b))
    return n.quantize(Decimal("1e-20"), rounding=ROUND_HALF_EVEN, context=ORACLE)


def effect(rate, m):
    if m < 1:
        raise Fail("finance::effect needs at least one period a year.")
    return ORACLE.subtract(growth(ORACLE.divide(rate, m), m), 1)


def check_asset(member, cost, salvage, life):
    if life <= 0 or cost < 0 or salvage < 0:
        raise Fail(f"finance::{member} needs a positive life and costs of 0 or more.")


def sln(cost, salvage, life):
    check_asset("sln", cost, salvage, life)
    return ORACLE.divide(ORACLE.subtract(cost, salvage), life)


def syd(cost, salvage, life, per):
    check_asset("syd", cost, salvage, life)
    if per < 1 or per > life:
        raise Fail("finance::syd's period must be 1 to the asset's life.")
    top = ORACLE.multiply(ORACLE.multiply(ORACLE.subtract(cost, salvage), life - per + 1), 2)
    return ORACLE.divide(top, ORACLE.multiply(life, life + 1))


def ddb(cost, salvage, life, per, factor=Decimal(2)):
    check_asset("ddb", cost, salvage, life)
    if per != per.to_integral_value() or per < 1 or per > life:
        raise Fail("finance::ddb's period must be 1 to the asset's life.")
    depreciated = Decimal(0)
    for _ in range(int(per)):
        book = ORACLE.subtract(cost, depreciated)
        candidate = ORACLE.divide(ORACLE.multiply(book, factor), life)
        dep = max(Decimal(0), min(candidate, ORACLE.subtract(book, salvage)))
        depreciated = ORACLE.add(depreciated, dep)
    return dep


def db(cost, salvage, life, per, months=12):
    check_asset("db", cost, salvage, life)
    if cost == 0 or not 1 <= months <= 12:
        raise Fail("finance::db needs a cost above 0 and months 1 to 12.")
    last = life + 1 if months < 12 else life
    if per < 1 or per > last:
        raise Fail(f"finance::db's period must be 1 to {last}.")
    ratio = ORACLE.divide(salvage, cost)
    rate = Decimal(1) if ratio == 0 else ORACLE.subtract(1, ORACLE.power(ratio, ORACLE.divide(1, life)))
    rate = rate.quantize(Decimal("0.001"), rounding=ROUND_HALF_EVEN)
    share = ORACLE.divide(months, 12)
    dep = ORACLE.multiply(ORACLE.multiply(cost, rate), share)
    depreciated = dep
    for k in range(2, per + 1):
        dep = ORACLE.multiply(ORACLE.subtract(cost, depreciated), rate)
        if months < 12 and k == last:
            dep = ORACLE.multiply(dep, ORACLE.subtract(1, share))
        if k < per:
            depreciated = ORACLE.add(depreciated, dep)
    return dep.quantize(Decimal("1e-10"), rounding=ROUND_HALF_EVEN)


# ---- the float members, step for step in IEEE doubles --------------------------

def fdiv(x, y):
    """x / y as C divides doubles: a zero divisor gives an infinity or NaN."""
    if y == 0:
        if x == 0 or math.isnan(x):
            return math.nan
        return math.copysign(math.inf, x) * math.copysign(1.0, y)
    return x / y


def cpow(x, y):
    """The C library's pow, which Python's math.pow calls, with C's answers
    where Python raises instead."""
    try:
        return math.pow(x, y)
    except ValueError:
        return math.nan
    except OverflowError:
        odd = y == math.floor(y) and math.fmod(y, 2) != 0
        return math.copysign(math.inf, x) if odd else math.inf


def ipow(base, n):
    m = abs(n)
    result = 1.0
    while m:
        if m & 1:
            result *= base
        base *= base
        m >>= 1
    return fdiv(1.0, result) if n < 0 else result


def signum(x):
    return x if math.isnan(x) else math.copysign(1.0, x)


EPSILON = 2.0**-52
UNIT = EPSILON / 2


def fitted(v):
    """v as the decimal keeps it: at most 28 places."""
    if v.as_tuple().exponent < -28:
        v = v.quantize(Decimal("1e-28"), rounding=ROUND_HALF_EVEN, context=ORACLE)
    return v


def from_float(member, x, uncertainty=0.0):
    """13 significant digits, and for an x that may lie `uncertainty` from
    the value it stands for, only those every value that near rounds to."""
    if math.isnan(x) or math.isinf(x) or abs(x) >= 2.0**96:
        raise Fail(f"finance::{member} has no finite result here.")
    v = fitted(Decimal(repr(x)))
    shown = v
    if v != 0:
        shown = v.quantize(Decimal(1).scaleb(v.adjusted() - 12), rounding=ROUND_HALF_EVEN, context=ORACLE)
    if not (math.isfinite(uncertainty) and uncertainty > 0) or x == 0:
        return shown
    spread = fitted(Decimal(repr(uncertainty)))
    low, high = fitted(ORACLE.subtract(v, spread)), fitted(ORACLE.add(v, spread))
    first = 12 - math.floor(math.log10(abs(x)))
    for places in range(min(first, 28), -1, -1):
        unit = Decimal(1).scaleb(-places)
        a = low.quantize(unit, rounding=ROUND_HALF_EVEN, context=ORACLE)
        b = high.quantize(unit, rounding=ROUND_HALF_EVEN, context=ORACLE)
        if a == b:
            return shown if places == first else a
    return shown


def slope(f, r):
    h = max(abs(r), 0.001) * 1e-7
    return fdiv(f(r + h)[0] - f(r - h)[0], h + h)


def solve_rate(member, f, guess):
    """f gives (value, noise, rate noise); the search of solve_rate.h."""
    def result(rate_, sample, d):
        return from_float(member, rate_, fdiv(sample[1], abs(d)) + sample[2])

    r = guess
    last = math.inf
    for _ in range(100):
        y = f(r)
        if y[0] == 0:
            paths["newton"] += 1
            return result(r, y, slope(f, r))
        dd = slope(f, r)
        if dd == 0 or not math.isfinite(dd):
            break
        nxt = r - fdiv(y[0], dd)
        if nxt <= -1 or not math.isfinite(nxt):
            break
        size = abs(nxt - r)
        scale = abs(nxt)
        if size <= 1e-15 * scale or (size <= 1e-12 * scale and size <= 1e-3 * last) or \
                (size <= 1e-11 * scale and size > 0.5 * last):
            paths["newton"] += 1
            return result(nxt, y, dd)
        last = size
        r = nxt
    lo = -0.9999
    s = signum(f(lo)[0])
    if math.isnan(s):
        raise Fail(f"finance::{member} has no finite result here.")
    hi = 1.0
    while signum(f(hi)[0]) == s and hi < 1e6:
        hi *= 2
    if signum(f(hi)[0]) == s:
        raise Fail(f"finance::{member} found no rate: the cash flows need both payments and receipts.")
    for _ in range(300):
        mid = (lo + hi) * 0.5
        if signum(f(mid)[0]) == signum(f(lo)[0]):
            lo = mid
        else:
            hi = mid
    paths["bisection"] += 1
    root = (hi + lo) * 0.5
    return result(root, f(root), slope(f, root))


def sum_noise(magnitude, count):
    return UNIT * magnitude * (2.0 + count.bit_length())


def rate(n, pay, principal, guess=0.1):
    """The true rate, from the decimals: the search works in double-double,
    which finds it to the last of its 13 digits."""
    if n < 1 or pay <= 0 or principal <= 0:
        raise Fail("finance::rate needs a positive number of periods, payment and principal.")
    if float(principal) >= float(pay) * float(n):
        raise Fail("finance::rate: the payments don't add up to more than the principal.")
    with mpmath.workdps(60):
        p, a = mpmath.mpf(str(principal)), mpmath.mpf(str(pay))

        def f(r):
            return p * r / (1 - (1 + r) ** (-n)) - a
        # The implied payment rises with the rate from principal / n (below
        # the payment) at 0: bracket the one root above 0.
        hi = mpmath.mpf(1)
        while f(hi) < 0:
            hi *= 2
        root = mpmath.findroot(f, (mpmath.mpf(10) ** -30, hi), solver="anderson", tol=mpmath.mpf(10) ** -55)
        return Context(prec=13, rounding=ROUND_HALF_EVEN).plus(Decimal(mpmath.nstr(root, 40, min_fixed=-100, max_fixed=100)))


def irr(flows, guess=0.1):
    def f(r):
        base = 1.0 + r
        s = -0.0
        magnitude = 0.0
        for j, flow in enumerate(flows):
            term = fdiv(flow, ipow(base, j))
            s += term
            magnitude += abs(term)
        return s, sum_noise(magnitude, len(flows)), UNIT * abs(base)
    return solve_rate("irr", f, guess)


def year_fractions(dates, count, member):
    if len(dates) != count:
        raise Fail(f"finance::{member} needs one date per cash flow ({count} flows, {len(dates)} dates).")
    if count == 0:
        raise Fail(f"finance::{member} needs cash flows.")
    return [(x - dates[0]).days / 365.0 for x in dates]


def xirr(flows, dates, guess=0.1):
    years = year_fractions(dates, len(flows), "xirr")

    def f(r):
        base = 1.0 + r
        s = -0.0
        magnitude = 0.0
        for flow, y in zip(flows, years):
            term = fdiv(flow, cpow(base, y))
            s += term
            magnitude += abs(term)
        return s, sum_noise(magnitude, len(flows)), UNIT * abs(base)
    return solve_rate("xirr", f, guess)


def thirteen(value):
    """A true value's 13 significant digits, half to even."""
    return Context(prec=13, rounding=ROUND_HALF_EVEN).plus(
        fitted(Decimal(mpmath.nstr(value, 50, min_fixed=-100, max_fixed=100))))


def xnpv(rate_, flows, dates):
    """The true value from the decimals: xnpv sums in double-double."""
    year_fractions(dates, len(flows), "xnpv")  # its refusals first
    with mpmath.workdps(60):
        base = 1 + mpmath.mpf(str(rate_))
        return thirteen(mpmath.fsum(mpmath.mpf(str(flow)) / base ** (mpmath.mpf((day - dates[0]).days) / 365)
                                    for flow, day in zip(flows, dates)))


def mirr(flows, finance_rate, reinvest_rate):
    """The true value from the decimals: mirr works in double-double."""
    n = len(flows)
    if n < 2:
        raise Fail("finance::mirr needs at least two cash flows.")
    with mpmath.workdps(60):
        fr, rr = 1 + mpmath.mpf(str(finance_rate)), 1 + mpmath.mpf(str(reinvest_rate))
        positive = mpmath.fsum(mpmath.mpf(str(x)) * rr ** (n - 1 - k) for k, x in enumerate(flows) if x > 0)
        negative = mpmath.fsum(mpmath.mpf(str(x)) / fr ** k for k, x in enumerate(flows) if x < 0)
        if positive == 0 or negative == 0:
            raise Fail("finance::mirr needs both payments and receipts.")
        return thirteen((positive / -negative) ** (mpmath.mpf(1) / (n - 1)) - 1)


def c_log1p(x):
    """The C library's log1p, with its answers where Python raises."""
    if x == -1:
        return -math.inf
    return math.nan if x < -1 else math.log1p(x)


def nominal(e, m):
    if m < 1:
        raise Fail("finance::nominal needs at least one period a year.")
    return from_float("nominal", math.expm1(c_log1p(e) / m) * m)


# ---- rows ------------------------------------------------------------------------

def exact(member, args, compute):
    try:
        emit(member, args, "=" + show(compute()))
    except Fail as failure:
        emit(member, args, "!" + str(failure))


def near(member, args, compute, scale):
    """A decimal member's row: within 10^-22 of the largest amount the
    formula handles (`scale`, or the result), well above the rounding of
    28-digit steps, far below any fault in a formula."""
    try:
        value = compute()
        tolerance = Decimal(1).scaleb(-22) * max(Decimal(1), abs(Decimal(scale)), abs(value))
        emit(member, args, f"~{show(value)}~{show(tolerance)}")
    except Fail as failure:
        emit(member, args, "!" + str(failure))


def money(lo, hi, places=2):
    return Decimal(rng.randint(lo * 10**places, hi * 10**places)).scaleb(-places)


def small_rate(top_thousandths=200, places=4):
    return Decimal(rng.randint(0, top_thousandths * 10**(places - 3))).scaleb(-places)


def fits(rate_, n):
    """(1 + rate) ** |n| below about a million, as for any real loan: the
    balance subtracts two amounts that size, so a larger growth would leave
    fewer digits than the tolerance asks of the result."""
    return abs(n * math.log(1 + float(rate_))) < 14


def as_float(x):
    return float(Decimal(x))


def loan():
    while True:
        r = small_rate(rng.choice([20, 200]))
        n = rng.randint(1, 480)
        if fits(r, n):
            return r, n, money(100, 1_000_000)


def flow_list(count, first_negative=True):
    """Mostly receipts after a first payment, as an investment's flows go."""
    places = rng.choice([0, 2])
    flows = [money(-1000 if rng.random() < 0.2 else 0, 5000, places) for _ in range(count)]
    if first_negative and flows:
        flows[0] = -money(1000, 20_000, places)
    if all(x == x.to_integral_value() for x in flows) and rng.random() < 0.5:
        return [int(x) for x in flows]
    return [x.quantize(Decimal("0.01")) for x in flows]


def generate():
    # The figures the module's documentation and tests name.
    exact("pmt", [d("0.0"), i(4), d("100.0")], lambda: payment(Decimal("0.0"), 4, Decimal("100.0")))
    exact("fv", [d("0.1"), i(2), d("100.0")], lambda: ORACLE.multiply(Decimal("100.0"), growth(Decimal("0.1"), 2)))
    exact("effect", [d("0.12"), i(12)], lambda: effect(Decimal("0.12"), 12))
    exact("rate", [i(12), i(100), i(1000)], lambda: rate(12, Decimal(100), Decimal(1000)))
    exact("rate", [i(60), i(500), i(25000)], lambda: rate(60, Decimal(500), Decimal(25000)))
    # A rate of exactly 0.000001: the payment is within 0.01% of
    # principal / nper, beyond what doubles resolve.
    exact("rate", [i(163), d("13.42564071929246856146524"), d("2188.2")],
          lambda: rate(163, Decimal("13.42564071929246856146524"), Decimal("2188.2")))
    # Rates down to 10^-15: the payment differs from principal / nper in its
    # last digits only, and each of the 13 digits shown must hold.
    exact("rate", [i(1), d("356499045.000356499045"), i(356499045)],
          lambda: rate(1, Decimal("356499045.000356499045"), Decimal(356499045)))
    # Drawn apart, so that the rows after them stay as they were.
    small = random.Random(SEED + 1)
    for _ in range(30):
        r = Decimal(small.randint(1, 999)).scaleb(-small.randint(7, 17))
        n = small.choice([1, 2, 12, 360])
        principal = Decimal(small.randint(10**6, 10**9))
        with mpmath.workdps(60):
            true_rate = mpmath.mpf(str(r))
            level = mpmath.mpf(str(principal)) * true_rate / (1 - (1 + true_rate) ** (-n))
            pay = Decimal(mpmath.nstr(level, 45, min_fixed=-100, max_fixed=100)).quantize(Decimal(1).scaleb(-20))
        exact("rate", [i(n), d(pay), d(principal)], lambda: rate(n, pay, principal))
    exact("irr", [a([-1000, 300, 400, 500])], lambda: irr([-1000.0, 300.0, 400.0, 500.0]))
    exact("irr", [a([-1000, 300, 400, 500]), d("0.5")], lambda: irr([-1000.0, 300.0, 400.0, 500.0], 0.5))
    exact("xirr", [a([-1000, 1100]), t([datetime.date(2023, 1, 1), datetime.date(2024, 1, 2)])],
          lambda: xirr([-1000.0, 1100.0], [datetime.date(2023, 1, 1), datetime.date(2024, 1, 2)]))
    exact("mirr", [a([-1000, 300, 400, 500]), d("0.1"), d("0.12")],
          lambda: mirr([-1000, 300, 400, 500], Decimal("0.1"), Decimal("0.12")))
    exact("nominal", [d("0.05"), i(4)], lambda: nominal(0.05, 4))
    exact("db", [i(10000), i(1000), i(5), i(2)], lambda: db(Decimal(10000), Decimal(1000), 5, 2))
    exact("db", [i(10000), i(1000), i(5), i(6), i(7)], lambda: db(Decimal(10000), Decimal(1000), 5, 6, 7))
    exact("ddb", [i(10000), i(1000), i(5), i(5)], lambda: ddb(Decimal(10000), Decimal(1000), Decimal(5), Decimal(5)))
    eighty_one = [100.0] + [0.0] * 78 + [-1.0, 1.0]
    exact("irr", [a([int(x) for x in eighty_one])], lambda: irr(eighty_one))

    for _ in range(40):
        r, n, principal = loan()
        grown = ORACLE.multiply(principal, growth(r, n))
        per = rng.randint(1, n)
        near("pmt", [d(r), i(n), d(principal)], lambda: payment(r, n, principal), principal)
        near("ipmt", [d(r), i(per), i(n), d(principal)], lambda: interest(r, per, n, principal), grown)
        near("ppmt", [d(r), i(per), i(n), d(principal)],
             lambda: ORACLE.subtract(payment(r, n, principal), interest(r, per, n, principal)), grown)
        start = rng.randint(1, n)
        end = rng.randint(start, min(n, start + 60))
        near("cumipmt", [d(r), i(n), d(principal), i(start), i(end)],
             lambda: cumipmt(r, n, principal, start, end), ORACLE.multiply(grown, end - start + 1))
        near("cumprinc", [d(r), i(n), d(principal), i(start), i(end)],
             lambda: cumprinc(r, n, principal, start, end), grown)

    for _ in range(30):
        r = Decimal(rng.randint(-5000, 5000)).scaleb(-4)
        n = rng.randint(-60, 120)
        if not fits(r, n):
            continue
        amount = money(-100_000, 100_000)
        near("fv", [d(r), i(n), d(amount)], lambda: ORACLE.multiply(amount, growth(r, n)), amount)
        near("pv", [d(r), i(n), d(amount)], lambda: ORACLE.divide(amount, growth(r, n)), amount)

    for _ in range(25):
        r = small_rate(150)
        flows = flow_list(rng.randint(0, 40), first_negative=False)
        scale = max([abs(Decimal(x)) for x in flows] + [Decimal(1)])
        near("npv", [d(r), a(flows)], lambda: npv(r, [Decimal(x) for x in flows]), scale)

    for _ in range(30):
        r = small_rate(100)
        principal = money(1000, 500_000)
        pay = ORACLE.add(ORACLE.multiply(principal, r), money(-50, 5000))
        near("nper", [d(r), d(pay), d(principal)], lambda: nper(r, pay, principal), 1)

    for _ in range(20):
        r = small_rate(300)
        m = rng.choice([1, 2, 4, 12, 52, 365])
        near("effect", [d(r), i(m)], lambda: effect(r, m), 1)

    for _ in range(25):
        cost = money(0, 1_000_000)
        salvage = money(0, 200_000) if rng.random() < 0.8 else Decimal(0)
        life = rng.randint(1, 40)
        near("sln", [d(cost), d(salvage), i(life)], lambda: sln(cost, salvage, Decimal(life)), cost)
        per = Decimal(rng.randint(2, 4 * life)).scaleb(-1) if rng.random() < 0.3 else Decimal(rng.randint(1, life))
        near("syd", [d(cost), d(salvage), i(life), d(per)], lambda: syd(cost, salvage, Decimal(life), per), cost)
        whole = rng.randint(1, life)
        factor = rng.choice([Decimal(2), Decimal("1.5"), Decimal(3)])
        near("ddb", [d(cost), d(salvage), i(life), i(whole), d(factor)],
             lambda: ddb(cost, salvage, Decimal(life), Decimal(whole), factor), cost)
        months = rng.randint(1, 12)
        last = life + 1 if months < 12 else life
        db_per = rng.randint(1, last)
        exact("db", [d(cost), d(salvage), i(life), i(db_per), i(months)],
              lambda: db(cost, salvage, life, db_per, months))

    for _ in range(30):
        n = rng.randint(1, 360)
        principal = money(1000, 500_000)
        pay = money(1, 20_000)
        guess = rng.choice([None, -0.9, -0.5, 0.0, 0.01, 0.5, 3.0, 50.0])
        args = [i(n), d(pay), d(principal)] + ([] if guess is None else [d(repr(guess))])
        exact("rate", args, lambda: rate(n, pay, principal))

    for _ in range(60):
        flows = flow_list(rng.randint(1, 30), first_negative=rng.random() < 0.9)
        guess = rng.choice([None, None, -0.99, -0.5, 0.0, 0.3, 5.0, 1e3])
        args = [a(flows)] + ([] if guess is None else [d(repr(guess))])
        floats = [as_float(x) for x in flows]
        exact("irr", args, lambda: irr(floats, 0.1 if guess is None else guess))

    start = datetime.date(2020, 1, 1)
    for _ in range(40):
        count = rng.randint(1, 12)
        flows = flow_list(count)
        dates = [start + datetime.timedelta(days=rng.randint(0, 3000)) for _ in range(count)]
        if rng.random() < 0.8:
            dates.sort()
        guess = rng.choice([None, -0.5, 0.2, 10.0])
        args = [a(flows), t(dates)] + ([] if guess is None else [d(repr(guess))])
        floats = [as_float(x) for x in flows]
        exact("xirr", args, lambda: xirr(floats, dates, 0.1 if guess is None else guess))
        r = small_rate(300)
        exact("xnpv", [d(r), a(flows), t(dates)], lambda: xnpv(r, flows, dates))

    for _ in range(30):
        flows = flow_list(rng.randint(1, 20))
        fr, rr = small_rate(200), small_rate(200)
        floats = [as_float(x) for x in flows]
        exact("mirr", [a(flows), d(fr), d(rr)], lambda: mirr(flows, fr, rr))
        e = Decimal(rng.randint(-9999, 30000)).scaleb(-4)
        m = rng.choice([1, 2, 4, 12, 365])
        exact("nominal", [d(e), i(m)], lambda: nominal(as_float(e), m))


with localcontext(ORACLE):
    generate()
# Both ways out of the search must be exercised, or the table proves little.
assert paths["newton"] > 20 and paths["bisection"] > 5, paths
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n".join(rows) + "\n")
