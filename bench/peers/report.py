"""Prints the peer run's results as one Markdown table: each engine's best
milliseconds per operation and Zelk's time divided by each peer's (above 1:
Zelk is slower), then the memory after load, then what did not compare.

Usage: report.py RESULTS_FOLDER ENGINE... where the first engine is Zelk and
each engine's file in the folder holds its driver's lines: `name ms check`
(check: the result's row count, or a loop's result), `name n/a reason`, and
`@memory peak_mb table_mb`, and `@note text`."""
import sys
from decimal import Decimal, InvalidOperation

# The order of the rows; an operation not listed follows them.
ORDER = ["load", "load_partial", "load_schema", "check_load", "select", "rename", "sort_price", "filter", "add_column", "summarize",
         "group_by", "sort", "groupby", "lookup", "inner_join", "left_join", "distinct", "running_sum", "window",
         "pivot", "unpivot", "save_csv", "sum_squares", "fib", "decimal_loop", "map_reduce",
         "decimal_add_loop", "decimal_mul_loop", "int_index_loop", "closure_loop", "struct_loop", "text_loop",
         "text_map"]


class Results:
    def __init__(self, path):
        self.ms, self.check, self.missing, self.memory, self.notes = {}, {}, {}, None, []
        with open(path) as f:
            for line in f:
                parts = line.split(maxsplit=2)
                if not parts:
                    continue
                if parts[0] == "@memory":
                    self.memory = (float(parts[1]), float(parts[2]))
                elif parts[0] == "@note":
                    self.notes.append(line[len("@note"):].strip())
                elif parts[1] == "n/a":
                    self.missing[parts[0]] = parts[2].strip() if len(parts) > 2 else ""
                else:
                    self.ms[parts[0]] = float(parts[1])
                    self.check[parts[0]] = parts[2].strip() if len(parts) > 2 else ""


def same_check(a, b):
    """Row counts and loop results agree, as numbers where both are numbers
    (6250006250.0 and 6250006250.0000 agree)."""
    try:
        return Decimal(a) == Decimal(b)
    except InvalidOperation:
        return a == b


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main(folder, engines):
    results = {engine: Results(f"{folder}/{engine}") for engine in engines}
    zelk, peers = engines[0], engines[1:]
    names = [n for n in ORDER if any(n in r.ms or n in r.missing for r in results.values())]
    names += sorted({n for r in results.values() for n in list(r.ms) + list(r.missing)} - set(names))

    rows, disagreements = [], []
    for name in names:
        z = results[zelk]
        row = [name, next((results[e].check[name] for e in engines if name in results[e].check), "")]
        for engine in engines:
            r = results[engine]
            row.append(f"{r.ms[name]:.1f}" if name in r.ms else "n/a" if name in r.missing else "-")
        for peer in peers:
            p = results[peer]
            row.append(f"{z.ms[name] / p.ms[name]:.2f}" if name in z.ms and p.ms.get(name) else "-")
            if name in z.ms and name in p.ms and not same_check(z.check[name], p.check[name]):
                disagreements.append(f"- {name}: {zelk} gives {z.check[name]}, {peer} {p.check[name]}")
        rows.append(row)
    header = ["operation", "rows / result"] + [f"{e} ms" for e in engines] + [f"{zelk} ÷ {p}" for p in peers]
    print(markdown(header, rows))

    memory_rows = []
    zelk_memory = results[zelk].memory
    for engine in engines if zelk_memory else []:
        memory = results[engine].memory
        if memory:
            ratio = f"{zelk_memory[1] / memory[1]:.2f}" if zelk_memory and memory[1] > 0 else "-"
            memory_rows.append([engine, f"{memory[0]:.1f}", f"{memory[1]:.1f}", ratio])
    if memory_rows:
        print()
        print(markdown(["after load", "peak resident MB", "added by the table MB", f"{zelk} ÷ this"], memory_rows))

    missing = [f"- {name}: {reason}" for name, reason in results[zelk].missing.items()]
    for peer in peers:
        missing += [f"- {name} ({peer}): {reason}" for name, reason in results[peer].missing.items()]
    notes = [f"- {note} ({engine})" for engine in engines for note in results[engine].notes]
    if notes:
        print("\nNotes:\n" + "\n".join(notes))
    if missing:
        print("\nn/a:\n" + "\n".join(missing))
    if disagreements:
        print("\nRESULTS DIFFER:\n" + "\n".join(disagreements))
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
