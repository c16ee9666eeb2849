"""Times the text row expressions of the peer run's table verbs
(zelk/text_*.zelk, apart from the loops) in pandas and prints one
`name ms rows` line each (best of 3 after one warm-up), over the sales
frame pandas_peer.py loads."""
import sys

import pandas as pd

from pandas_peer import SALES_TYPES
from peer_timing import best_ms


def operations(sales):
    region, product = sales["region"], sales["product"]
    return {
        "text_filter_contains": lambda: sales[region.str.contains("11", regex=False)],
        "text_filter_prefix": lambda: sales[product.str.startswith("P01")],
        "text_filter_equal": lambda: sales[region == "R0042"],
        "text_extend_lower": lambda: sales.assign(label=region.str.lower()),
        "text_extend_concat": lambda: sales.assign(key=region + "/" + product),
    }


def main(folder):
    sales = pd.read_csv(f"{folder}/sales.csv", dtype=SALES_TYPES, parse_dates=["day"])
    for name, operation in operations(sales).items():
        ms, result = best_ms(operation)
        print(f"{name} {ms:.1f} {len(result)}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
