"""Times the growth loops of the peer run in CPython and prints one `name ms
result` line each (best of 3 after one warm-up): a text built two characters
at a time with `s += "ab"` and a list built one element at a time with
`append`, at the sizes of zelk/grow_text_*.zelk and zelk/grow_array_*.zelk."""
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


def main():
    for name, grow in [("grow_text", grow_text), ("grow_array", grow_array)]:
        for n in SIZES:
            ms, result = best_ms(lambda: grow(n))
            print(f"{name}_{n // 1000:04d}k {ms:.1f} {result}", flush=True)


if __name__ == "__main__":
    main()
