"""Writes the seeded data the peer run shares into the given folder:

- sales.csv: id (1..N), region (1,000 values), product (10,000 values), day
  (2020-01-01..2024-12-31), qty (1..100), price (0.01..999.99), discount
  (0.00..0.30, about 5% blank); N is 1,000,000 unless --rows says otherwise;
- products.csv: 100,000 rows of product (the 10,000 sales products and
  90,000 others, shuffled), category (50 values) and weight (3 places).

The same seed and row count always give the same files."""
import argparse
import datetime
import random

SALES_ROWS = 1_000_000
PRODUCT_ROWS = 100_000
REGIONS = 1_000
SALES_PRODUCTS = 10_000
CATEGORIES = 50
BLANK_DISCOUNT_SHARE = 0.05
FIRST_DAY = datetime.date(2020, 1, 1)
LAST_DAY = datetime.date(2024, 12, 31)
SEED = 20261212


def product_name(i):
    return f"P{i:05d}"


def write_sales(path, rows, rng):
    days = [(FIRST_DAY + datetime.timedelta(days=d)).isoformat() for d in range((LAST_DAY - FIRST_DAY).days + 1)]
    regions = [f"R{i:04d}" for i in range(REGIONS)]
    products = [product_name(i) for i in range(SALES_PRODUCTS)]
    rand, randrange, choice = rng.random, rng.randrange, rng.choice
    with open(path, "w") as out:
        out.write("id,region,product,day,qty,price,discount\n")
        lines = []
        for i in range(1, rows + 1):
            price = randrange(1, 100_000)
            discount = "" if rand() < BLANK_DISCOUNT_SHARE else f"0.{randrange(0, 31):02d}"
            lines.append(f"{i},{choice(regions)},{choice(products)},{choice(days)},{randrange(1, 101)},"
                         f"{price // 100}.{price % 100:02d},{discount}\n")
            if len(lines) == 100_000:
                out.writelines(lines)
                lines.clear()
        out.writelines(lines)


def write_products(path, rng):
    names = [product_name(i) for i in range(PRODUCT_ROWS)]
    rng.shuffle(names)
    with open(path, "w") as out:
        out.write("product,category,weight\n")
        for name in names:
            weight = rng.randrange(1, 50_000)
            out.write(f"{name},C{rng.randrange(CATEGORIES):02d},{weight // 1000}.{weight % 1000:03d}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--rows", type=int, default=SALES_ROWS, help="rows of sales.csv")
    args = parser.parse_args()
    rng = random.Random(SEED)
    write_sales(f"{args.folder}/sales.csv", args.rows, rng)
    write_products(f"{args.folder}/products.csv", rng)


if __name__ == "__main__":
    main()
