"""Times the four interpreter loops of the peer run in CPython and prints one
`name ms result` line each (best of 3 after one warm-up). The sum of squares
and the decimal loop are plain `for` loops, the fastest plain form; the
map-and-reduce loop is written with functools.reduce and map, as its Zelk
script is."""
import functools
import sys
from decimal import Decimal

from peer_timing import best_ms

N = 1_000_000


def sum_squares():
    total = 0
    for i in range(N):
        total += i * i
    return total


def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


def decimal_loop(ds, factor=Decimal("1.25")):
    total = Decimal("0.00")
    for d in ds:
        total += d * factor
    return total


def map_reduce(xs):
    return functools.reduce(lambda acc, x: acc + x, map(lambda x: x * 3 + 1, xs), 0)


def main():
    sys.setrecursionlimit(10_000)
    ds = [Decimal(i).scaleb(-2) for i in range(1, N + 1)]  # 0.01 .. 10000.00
    xs = list(range(N))
    loops = {
        "sum_squares": sum_squares,
        "fib": lambda: fib(25),
        "decimal_loop": lambda: decimal_loop(ds),
        "map_reduce": lambda: map_reduce(xs),
    }
    for name, loop in loops.items():
        ms, result = best_ms(loop)
        print(f"{name} {ms:.1f} {result}", flush=True)


if __name__ == "__main__":
    main()
