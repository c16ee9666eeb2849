#!/usr/bin/env python3
"""Writes the finance cases that finance_oracle_test.cpp checks.

The decimal members (npv, fv, pv, pmt, ipmt, ppmt, cumipmt, cumprinc, nper,
effect, sln, syd, ddb, db) are worked out with Python's decimal module at 40
digits, following the same formulas in the same order; the program keeps
about 28 digits, so those rows carry a tolerance. The float members (rate,
irr, xirr, mirr, nominal, xnpv) are a line-by-line transcription of the same
search and sums in the same IEEE doubles, with the C library's pow, so their
rows must match to the last of the 13 digits.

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


def from_float(member, x):
    if math.isnan(x) or math.isinf(x) or abs(x) >= 2.0**96:
        raise Fail(f"finance::{member} has no finite result here.")
    v = Decimal(repr(x))
    if v.as_tuple().exponent < -28:  # the decimal keeps at most 28 places
        v = v.quantize(Decimal("1e-28"), rounding=ROUND_HALF_EVEN, context=ORACLE)
    if v != 0:
        v = v.quantize(Decimal(1).scaleb(v.adjusted() - 12), rounding=ROUND_HALF_EVEN, context=ORACLE)
    return v


def solve_rate(member, f, guess):
    r = guess
    for _ in range(100):
        y = f(r)
        if abs(y) < 1e-12:
            paths["newton"] += 1
            return from_float(member, r)
        h = max(abs(r), 0.001) * 1e-7
        dd = fdiv(f(r + h) - f(r - h), h + h)
        if dd == 0 or not math.isfinite(dd):
            break
        nxt = r - fdiv(y, dd)
        if nxt <= -1 or not math.isfinite(nxt):
            break
        if abs(nxt - r) < max(abs(r), 1.0) * 1e-14:
            paths["newton"] += 1
            return from_float(member, nxt)
        r = nxt
    lo = -0.9999
    s = signum(f(lo))
    if math.isnan(s):
        raise Fail(f"finance::{member} has no finite result here.")
    hi = 1.0
    while signum(f(hi)) == s and hi < 1e6:
        hi *= 2
    if signum(f(hi)) == s:
        raise Fail(f"finance::{member} found no rate: the cash flows need both payments and receipts.")
    for _ in range(300):
        mid = (lo + hi) * 0.5
        if signum(f(mid)) == signum(f(lo)):
            lo = mid
        else:
            hi = mid
    paths["bisection"] += 1
    return from_float(member, (hi + lo) * 0.5)


def rate(n, pay, principal, guess=0.1):
    if n < 1 or pay <= 0 or principal <= 0:
        raise Fail("finance::rate needs a positive number of periods, payment and principal.")
    if principal >= pay * float(n):
        raise Fail("finance::rate: the payments don't add up to more than the principal.")

    def f(r):
        implied = principal / n if abs(r) < 1e-12 else fdiv(principal * r, 1.0 - cpow(1.0 + r, -float(n)))
        return implied - pay
    return solve_rate("rate", f, guess)


def irr(flows, guess=0.1):
    def f(r):
        base = 1.0 + r
        s = -0.0
        for j, flow in enumerate(flows):
            s += fdiv(flow, ipow(base, j))
        return s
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
        s = -0.0
        for flow, y in zip(flows, years):
            s += fdiv(flow, cpow(1.0 + r, y))
        return s
    return solve_rate("xirr", f, guess)


def xnpv(rate_, flows, dates):
    years = year_fractions(dates, len(flows), "xnpv")
    base = rate_ + 1.0
    s = 0.0
    for flow, y in zip(flows, years):
        s += fdiv(flow, cpow(base, y))
    return from_float("xnpv", s)


def mirr(flows, finance_rate, reinvest_rate):
    n = len(flows)
    if n < 2:
        raise Fail("finance::mirr needs at least two cash flows.")
    positive = -0.0
    negative = -0.0
    for k, flow in enumerate(flows):
        if flow > 0:
            positive += flow * ipow(1.0 + reinvest_rate, n - 1 - k)
        elif flow < 0:
            negative += fdiv(flow, ipow(1.0 + finance_rate, k))
    if positive == 0 or negative == 0:
        raise Fail("finance::mirr needs both payments and receipts.")
    return from_float("mirr", cpow(fdiv(positive, -negative), 1.0 / (n - 1)) - 1)


def nominal(e, m):
    if m < 1:
        raise Fail("finance::nominal needs at least one period a year.")
    return from_float("nominal", (cpow(e + 1.0, 1.0 / m) - 1.0) * m)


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
    exact("rate", [i(12), i(100), i(1000)], lambda: rate(12, 100.0, 1000.0))
    exact("rate", [i(60), i(500), i(25000)], lambda: rate(60, 500.0, 25000.0))
    exact("irr", [a([-1000, 300, 400, 500])], lambda: irr([-1000.0, 300.0, 400.0, 500.0]))
    exact("irr", [a([-1000, 300, 400, 500]), d("0.5")], lambda: irr([-1000.0, 300.0, 400.0, 500.0], 0.5))
    exact("xirr", [a([-1000, 1100]), t([datetime.date(2023, 1, 1), datetime.date(2024, 1, 2)])],
          lambda: xirr([-1000.0, 1100.0], [datetime.date(2023, 1, 1), datetime.date(2024, 1, 2)]))
    exact("mirr", [a([-1000, 300, 400, 500]), d("0.1"), d("0.12")],
          lambda: mirr([-1000.0, 300.0, 400.0, 500.0], 0.1, 0.12))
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
        exact("rate", args, lambda: rate(n, as_float(pay), as_float(principal), 0.1 if guess is None else guess))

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
        exact("xnpv", [d(r), a(flows), t(dates)], lambda: xnpv(as_float(r), floats, dates))

    for _ in range(30):
        flows = flow_list(rng.randint(1, 20))
        fr, rr = small_rate(200), small_rate(200)
        floats = [as_float(x) for x in flows]
        exact("mirr", [a(flows), d(fr), d(rr)], lambda: mirr(floats, as_float(fr), as_float(rr)))
        e = Decimal(rng.randint(-9999, 30000)).scaleb(-4)
        m = rng.choice([1, 2, 4, 12, 365])
        exact("nominal", [d(e), i(m)], lambda: nominal(as_float(e), m))


with localcontext(ORACLE):
    generate()
# Both ways out of the search must be exercised, or the table proves little.
assert paths["newton"] > 20 and paths["bisection"] > 5, paths
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n".join(rows) + "\n")
