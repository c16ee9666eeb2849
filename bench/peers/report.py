"""Prints the peers' `name ms` results side by side, with Zelk's time
divided by each peer's (above 1: Zelk is slower)."""
import sys


def read(path):
    with open(path) as f:
        return dict((name, float(ms)) for name, ms in (line.split() for line in f if line.strip()))


def main(folder, engines):
    results = {engine: read(f"{folder}/{engine}") for engine in engines}
    zelk, peers = engines[0], engines[1:]
    header = ["operation"] + [f"{e} ms" for e in engines] + [f"{zelk}/{p}" for p in peers]
    rows = []
    for name in results[zelk]:
        row = [name] + [f"{results[e].get(name, float('nan')):.1f}" for e in engines]
        row += [f"{results[zelk][name] / results[p][name]:.2f}" if results[p].get(name) else "-" for p in peers]
        rows.append(row)
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    for r in [header] + rows:
        print("  ".join(cell.rjust(w) for cell, w in zip(r, widths)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
