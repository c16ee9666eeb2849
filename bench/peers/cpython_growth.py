"""Times the growth loops of the peer run in CPython and prints one `name ms
result` line each (best of 3 after one warm-up): a text built two characters
at a time with `s += "ab"` and a list built one element at a time with
`append`, at the sizes of zelk/grow_text_*.zelk and zelk/grow_array_*.zelk, and
the list built through a function and a lambda that append to it
(zelk/grow_call_array_*.zelk, zelk/grow_closure_array_*.zelk), and the list
kept in a field of a small object made anew at each step, inline and through
a function (zelk/grow_struct_array_*.zelk, zelk/grow_call_struct_array_*.zelk)."""
from dataclasses import dataclass

from peer_timing import best_ms

SIZES = [125_000, 250_000, 500_000, 1_000_000]


def grow_text(n):
    s = ""
    for _ in range(n):
        s += "ab"
    return len(s)


def grow_array(n):
    a = [0]
    for i in range(n):
        a.append(i)
    return len(a)


def push(a, x):
    a.append(x)
    return a


def grow_call_array(n):
    a = [0]
    for i in range(n):
        a = push(a, i)
    return len(a)


def grow_closure_array(n):
    step = lambda a, x: push(a, x)  # noqa: E731, as Zelk's closure in a variable
    a = [0]
    for i in range(n):
        a = step(a, i)
    return len(a)


@dataclass(slots=True)
class Acc:
    items: list
    n: int


def grow_struct_array(n):
    acc = Acc([0], 0)
    for i in range(n):
        items = acc.items
        items.append(i)
        acc = Acc(items, acc.n + 1)
    return len(acc.items)


def add(acc, x):
    items = acc.items
    items.append(x)
    return Acc(items, acc.n + 1)


def grow_call_struct_array(n):
    acc = Acc([0], 0)
    for i in range(n):
        acc = add(acc, i)
    return len(acc.items)


def main():
    # CPython's own text through a function (`s = add(s)` returning s + "ab")
    # copies the whole text at each step: the text through Zelk's function
    # is set beside the in-place `s += "ab"` instead.
    for name, grow in [("grow_text", grow_text), ("grow_array", grow_array), ("grow_call_array", grow_call_array),
                       ("grow_closure_array", grow_closure_array), ("grow_call_text", grow_text),
                       ("grow_struct_array", grow_struct_array), ("grow_call_struct_array", grow_call_struct_array)]:
        for n in SIZES:
            ms, result = best_ms(lambda: grow(n))
            print(f"{name}_{n // 1000:04d}k {ms:.1f} {result}", flush=True)


if __name__ == "__main__":
    main()
