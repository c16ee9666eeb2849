"""Times the interpreter loops of the peer run in CPython and prints one
`name ms result` line each (best of 3 after one warm-up). The sum of squares,
the decimal loop, the index loops and the text loop are plain `for` loops,
the fastest plain form, and the text map a list comprehension; the
map-and-reduce loop is written with functools.reduce and map, and
the closure loop with a lambda, as their Zelk scripts are."""
import functools
import sys
from dataclasses import dataclass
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


def index_loop(a, b, zero):
    total = zero
    for i in range(N):
        total += a[i] + b[i]
    return total


def index_mul_loop(a, b):
    total = Decimal("0.00")
    for i in range(N):
        total += a[i] * b[i]
    return total


def step(x, k):
    return x * k + 1


def closure_loop(xs):
    scale = 3
    shift = 5
    return len(list(map(lambda x: step(x, scale) + shift, xs)))


def text_loop():
    total = 0
    for i in range(N):
        total += len("id-" + format(i, ","))
    return total


def text_map(xs):
    return len(["id-" + format(i, ",") for i in xs])


@dataclass(slots=True)
class Item:
    id: int
    qty: int


def struct_loop(xs):
    items = [Item(x, x % 7) for x in xs]
    total = 0
    for item in items:
        total += item.qty
    return total


def mod_loop():
    total = 0
    for i in range(N):
        total += (i * 7) % 11
    return total


TINY = Decimal("0.0000000000000000001")


def total_lengths(n, t):
    return TINY if n == 0 else len(t.replace("a", "b")) + total_lengths(n - 1, t)


def main():
    sys.setrecursionlimit(10_000)
    ds = [Decimal(i).scaleb(-2) for i in range(1, N + 1)]  # 0.01 .. 10000.00
    xs = list(range(N))
    b = [Decimal(i + 50).scaleb(-2) for i in range(N)]  # 0.50 .. 10000.49
    ia = [i * 3 for i in range(N)]
    ib = [i + 7 for i in range(N)]
    loops = {
        "sum_squares": sum_squares,
        "fib": lambda: fib(25),
        "decimal_loop": lambda: decimal_loop(ds),
        "map_reduce": lambda: map_reduce(xs),
        "decimal_add_loop": lambda: index_loop(ds, b, Decimal("0.00")),
        "decimal_mul_loop": lambda: index_mul_loop(ds, b),
        "int_index_loop": lambda: index_loop(ia, ib, 0),
        "closure_loop": lambda: closure_loop(xs),
        "struct_loop": lambda: struct_loop(xs),
        "text_loop": text_loop,
        "text_map": lambda: text_map(xs),
        "mod_loop": mod_loop,
        # Zelk's two forms of this recursion, one the fast path gives up on
        # and one only the evaluator runs, are one function here.
        "giveup_recursion": lambda: total_lengths(900, "banana"),
        "giveup_recursion_evaluator": lambda: total_lengths(900, "banana"),
    }
    for name, loop in loops.items():
        ms, result = best_ms(loop)
        print(f"{name} {ms:.1f} {result}", flush=True)


if __name__ == "__main__":
    main()
