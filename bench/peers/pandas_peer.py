"""Times the peer-run operations in pandas and prints one `name ms rows` line
each (best of 3 after one warm-up; load: best of 3, no warm-up), then a
`@memory peak_mb table_mb` line: the process's peak resident memory right
after its first load (with the complete schema: the table the operations
use), and what that load added to its resident memory."""
import sys
import time

import pandas as pd

from peer_timing import best_ms, print_memory, resident_mb

SALES_TYPES = {"id": "int64", "region": "object", "product": "object", "qty": "int64", "price": "float64",
               "discount": "float64"}


def load(folder, typed):
    """typed: every column's type given (True), id's alone ("partial"), or none (False)."""
    types = SALES_TYPES if typed is True else {"id": "int64"} if typed == "partial" else None
    return pd.read_csv(f"{folder}/sales.csv", dtype=types, parse_dates=["day"])


def amount(sales):
    return sales.qty * sales.price * (1 - sales.discount.fillna(0))


def running_qty(sales):
    return sales.assign(running_qty=sales.groupby("region", sort=False)["qty"].cumsum())


def profile(frame):
    """Each column's count, blanks, distinct values, smallest and largest
    value, one row a column, as Zelk's profile gives them."""
    rows = []
    for name in frame.columns:
        column = frame[name]
        filled = int(column.count())
        rows.append((name, str(column.dtype), filled, len(column) - filled, int(column.nunique()), column.min(),
                     column.max()))
    return pd.DataFrame(rows, columns=["column", "type", "count", "blanks", "distinct", "min", "max"])


def save_csv(sales, folder):
    """Writes the table as comma-separated text; the check is the file's name,
    as Zelk's save gives its path back."""
    sales.to_csv(f"{folder}/saved.csv", index=False)
    return "saved.csv"


def operations(sales, products, folder):
    sales_amount = sales.assign(amount=amount(sales))
    quarters = "Q" + sales.day.dt.quarter.astype(str)
    pivot_input = pd.DataFrame({"product": sales["product"], "quarter": quarters, "qty": sales.qty})
    kept = ["region", "product", "day", "price", "discount"]
    return {
        "select": lambda: sales[["region", "price"]].copy(),
        "rename": lambda: sales.rename(columns={"price": "unit_price"}),
        "sort_price": lambda: sales.sort_values(["region", "price"], ascending=[True, False], kind="stable"),
        "filter": lambda: sales[sales.qty > 50],
        "add_column": lambda: sales.assign(amount=amount(sales)),
        "summarize": lambda: sales.groupby("region", sort=False).agg(
            qty=("qty", "sum"), rows=("qty", "size")).reset_index(),
        "group_by": lambda: sales_amount.groupby("region", sort=False).agg(
            amount=("amount", "sum"), rows=("amount", "size"), mean_price=("price", "mean")).reset_index(),
        "sort": lambda: sales_amount.sort_values(["region", "amount"], ascending=[True, False], kind="stable"),
        "groupby": lambda: sales.groupby("product", sort=False)["qty"].sum().reset_index(),
        "lookup": lambda: sales.assign(category=sales["product"].map(products.set_index("product")["category"])),
        "inner_join": lambda: sales.merge(products, on="product", how="inner"),
        "left_join": lambda: sales.merge(products, on="product", how="left"),
        "distinct": lambda: sales.drop_duplicates(subset=["region", "product"]),
        "profile": lambda: profile(sales),
        "running_sum": lambda: running_qty(sales),
        "window": lambda: running_qty(sales.sort_values(["day", "id"], kind="stable")),
        "pivot": lambda: pivot_input.pivot_table(index="product", columns="quarter", values="qty", aggfunc="sum"),
        "unpivot": lambda: sales.melt(id_vars=kept, value_vars=["id", "qty"], var_name="field",
                                      value_name="value"),
        "save_csv": lambda: save_csv(sales, folder),
    }


def timed_loads(folder, typed, before_mb=None):
    """Best of three loads, no warm-up; the first load's table. With
    before_mb, the memory line is printed right after the first load."""
    best, first = None, None
    for _ in range(3):
        start = time.perf_counter()
        sales = load(folder, typed)
        elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
        if first is None:
            first = sales
            if before_mb is not None:
                print_memory(before_mb)
        del sales
    return best, first


def main(folder):
    before = resident_mb()
    ms, sales = timed_loads(folder, typed=True, before_mb=before)
    print(f"load_schema {ms:.1f} {len(sales)}", flush=True)
    ms, inferred = timed_loads(folder, typed=False)
    print(f"load {ms:.1f} {len(inferred)}", flush=True)
    del inferred
    ms, partial = timed_loads(folder, typed="partial")
    print(f"load_partial {ms:.1f} {len(partial)}", flush=True)
    del partial
    products = pd.read_csv(f"{folder}/products.csv")
    for name, operation in operations(sales, products, folder).items():
        try:
            ms, result = best_ms(operation)
            check = result if isinstance(result, str) else len(result)
            print(f"{name} {ms:.1f} {check}", flush=True)
        except Exception as failure:  # one failing operation leaves the others alone
            print(f"{name} n/a {' '.join(str(failure).split())}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
