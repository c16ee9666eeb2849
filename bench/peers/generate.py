"""Writes the seeded data the peer benchmarks share: sales.csv (1,000,000
rows) and products.csv (100,000 rows) in the given folder. The same seed
always gives the same files."""
import csv
import datetime
import random
import sys

SALES_ROWS = 1_000_000
PRODUCT_ROWS = 100_000
REGIONS = 1_000
PRODUCTS = 10_000
BLANK_DISCOUNT_SHARE = 0.05
SEED = 20261212


def main(folder):
    rng = random.Random(SEED)
    first_day = datetime.date(2024, 1, 1)
    with open(f"{folder}/sales.csv", "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(["id", "region", "product", "day", "qty", "price", "discount"])
        for i in range(SALES_ROWS):
            discount = "" if rng.random() < BLANK_DISCOUNT_SHARE else f"{rng.randrange(0, 5000) / 100:.2f}"
            w.writerow([
                i + 1,
                f"R{rng.randrange(REGIONS):04d}",
                f"P{rng.randrange(PRODUCTS):05d}",
                (first_day + datetime.timedelta(days=rng.randrange(730))).isoformat(),
                rng.randrange(1, 100),
                f"{rng.randrange(100, 100_000) / 100:.2f}",
                discount,
            ])
    with open(f"{folder}/products.csv", "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(["product", "category", "cost"])
        for i in range(PRODUCT_ROWS):
            w.writerow([f"P{i:05d}", f"C{rng.randrange(100):02d}", f"{rng.randrange(50, 50_000) / 100:.2f}"])


if __name__ == "__main__":
    main(sys.argv[1])
