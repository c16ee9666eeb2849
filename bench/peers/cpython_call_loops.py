"""Times the built-in call loops of the peer run (zelk/call_*.zelk) in
CPython and prints one `name ms result` line each (best of 3 after one
warm-up): each is a plain `for` loop over 1,000,000 elements calling the
string or number operation that the Zelk loop's built-in stands for, its
results summed (the loops over long texts take 10,000 of them). The inputs
are made before the clock, as Zelk's session makes them."""
from decimal import ROUND_HALF_UP, Decimal

from peer_timing import best_ms

N = 1_000_000
# The long texts (about 966 characters each) are fewer.
LONG_N = 10_000
TENTH = Decimal("0.1")


def loops(texts, padded, digits, xs, ds, mixed_texts, long_texts):
    # Each loop is written out, not passed a lambda: a call per element
    # would be CPython's cost, not the operation's.
    def call_len():
        total = 0
        for s in texts:
            total += len(s)
        return total

    def call_contains():
        total = 0
        for s in texts:
            total += 1 if "45" in s else 0
        return total

    def call_starts_with():
        total = 0
        for s in texts:
            total += 1 if s.startswith("id-9") else 0
        return total

    def call_ends_with():
        total = 0
        for s in texts:
            total += 1 if s.endswith("99") else 0
        return total

    def call_upper():
        total = 0
        for s in texts:
            total += len(s.upper())
        return total

    def call_lower():
        total = 0
        for s in texts:
            total += len(s.lower())
        return total

    def call_trim():
        total = 0
        for s in padded:
            total += len(s.strip())
        return total

    def call_left():
        total = 0
        for s in texts:
            total += len(s[:4])
        return total

    def call_right():
        total = 0
        for s in texts:
            total += len(s[-3:])
        return total

    def call_mid():
        total = 0
        for s in texts:
            total += len(s[3:7])
        return total

    def call_replace():
        total = 0
        for s in texts:
            total += len(s.replace(",", "."))
        return total

    def call_concat():
        total = 0
        for s in texts:
            total += len(s + "-x")
        return total

    def call_split():
        total = 0
        for s in texts:
            total += len(s.split(","))
        return total

    def call_index_of():
        total = 0
        for s in texts:
            total += s.find(",")
        return total

    def call_text_compare():
        total = 0
        for s in texts:
            total += 1 if s < "id-5" else 0
        return total

    def call_int_to_text():
        total = 0
        for x in xs:
            total += len(format(x, ","))
        return total

    # Zelk shows a decimal without its trailing zeros but with one place
    # at least ("1.0", "0.1", "12.5").
    def call_decimal_to_text():
        total = 0
        for d in ds:
            shown = format(d.normalize(), ",f")
            total += len(shown) if "." in shown else len(shown) + 2
        return total

    def call_text_to_int():
        total = 0
        for s in digits:
            total += int(s)
        return total

    def call_abs():
        total = 0
        for x in xs:
            total += abs(x - 500000)
        return total

    def call_round():
        total = Decimal("0.0")
        for d in ds:
            total += d.quantize(TENTH, rounding=ROUND_HALF_UP)
        return total

    def call_min():
        total = 0
        for x in xs:
            total += min(x, 500000)
        return total

    def call_max():
        total = 0
        for x in xs:
            total += max(x, 500000)
        return total

    # A function naming its values, as Zelk's names them in a do block.
    def tag(s):
        u = s.upper()
        n = len(u)
        return n * 2 if "99" in u else n

    def call_block():
        total = 0
        for s in texts:
            total += tag(s)
        return total

    def call_upper_mixed():
        total = 0
        for s in mixed_texts:
            total += len(s.upper())
        return total

    def call_lower_mixed():
        total = 0
        for s in mixed_texts:
            total += len(s.lower())
        return total

    def call_upper_long():
        total = 0
        for s in long_texts:
            total += len(s.upper())
        return total

    def call_lower_long():
        total = 0
        for s in long_texts:
            total += len(s.lower())
        return total

    return {name: f for name, f in locals().items() if name.startswith("call_")}


def main():
    texts = ["id-" + format(i, ",") for i in range(N)]
    padded = ["  id-" + format(i, ",") + " " for i in range(N)]
    digits = [str(i) for i in range(N)]
    xs = list(range(N))
    ds = [Decimal(i).scaleb(-2) for i in range(1, N + 1)]  # 0.01 .. 10000.00
    mixed_texts = ["café-Ωμέγα-привет-" + format(i, ",") for i in range(N)]
    long_texts = ["éßàΩжx" * 160 + format(i, ",") for i in range(LONG_N)]
    for name, loop in loops(texts, padded, digits, xs, ds, mixed_texts, long_texts).items():
        ms, result = best_ms(loop)
        print(f"{name} {ms:.1f} {result}", flush=True)


if __name__ == "__main__":
    main()
