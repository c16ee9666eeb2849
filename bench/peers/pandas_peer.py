"""Times the benchmark operations in pandas: the sales table is read outside
the clock, each operation is run three times and its best time printed as
`name ms` lines."""
import sys
import time

import pandas as pd

RUNS = 3


def best_ms(operation):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        operation()
        elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    return best


def main(folder):
    sales = pd.read_csv(f"{folder}/sales.csv", dtype={"region": str, "product": str, "day": str})
    operations = {
        "select": lambda: sales[["region", "price"]].copy(),
        "rename": lambda: sales.rename(columns={"price": "unit_price"}),
        "sort": lambda: sales.sort_values(["region", "price"], ascending=[True, False], kind="stable"),
    }
    for name, operation in operations.items():
        print(f"{name} {best_ms(operation):.1f}")


if __name__ == "__main__":
    main(sys.argv[1])
