"""Times the peer run's table operations as a user runs a script: each is a
script run by `zelk-eval` in a fresh process that loads the sales table with
its complete schema (and the products table), makes the inputs the
operation needs, and then runs the operation once, timed inside the script
with now(). Nothing is warm: the operation's memory is what the process
freed before it (the load's) or fresh pages, and compact columns have not
made their cells yet. Prints `name ms check` lines (the best of RUNS
processes; check: the result's row count) in the drivers' format.

Usage: zelk_eval_peer.py DATA_FOLDER ZELK_EVAL SCRIPT_FOLDER"""
import subprocess
import sys
from pathlib import Path

from peer_timing import RUNS

# The table operations that run here; the loads, the loops, pivot (whose
# input the session builds in C++) and save_csv are timed only in-process.
OPERATIONS = ["select", "rename", "sort_price", "filter", "add_column", "summarize", "group_by", "sort", "groupby",
              "lookup", "inner_join", "left_join", "distinct", "running_sum", "window", "unpivot", "profile"]
SALES_SCHEMA = ("id: int, region: text, product: text, day: date, qty: int, price: decimal, "
                "discount: decimal?")
PRODUCTS_SCHEMA = "product: text, category: text, weight: decimal"
LIMIT_SECONDS = 120


def code_of(path):
    """A script's text without its comment lines."""
    return "\n".join(line for line in path.read_text().splitlines() if not line.lstrip().startswith("//")).strip()


def script(scripts, name):
    operation = code_of(scripts / f"{name}.zelk")
    lines = [f'let sales = load("sales.csv", "{SALES_SCHEMA}")',
             f'let products = load("products.csv", "{PRODUCTS_SCHEMA}")']
    if "sales_amount" in operation:
        lines.append(f"let sales_amount = {code_of(scripts / 'inputs' / 'sales_amount.zelk')}")
    lines += ["let t0 = now()", f"let out = {operation}", "let t1 = now()",
              "array((t1 - t0) / 1ms, rowcount(out) * 1.0)"]
    return "\n".join(lines) + "\n"


def run_once(zelk_eval, data, path):
    done = subprocess.run([zelk_eval, str(path)], cwd=data, capture_output=True, text=True, timeout=LIMIT_SECONDS)
    if done.returncode != 0:
        raise RuntimeError((done.stdout + done.stderr).strip().splitlines()[-1])
    # "[ms, rows]", the numbers shown with thousands separators.
    ms, rows = (float(part.replace(",", "")) for part in done.stdout.strip().strip("[]").split(", "))
    return ms, str(int(rows))


def main(data, zelk_eval, scripts):
    data, scripts, zelk_eval = Path(data), Path(scripts), str(Path(zelk_eval).resolve())
    folder = data / "zelk-eval-scripts"
    folder.mkdir(exist_ok=True)
    for name in OPERATIONS:
        path = folder / f"{name}.zelk"
        path.write_text(script(scripts, name))
        try:
            runs = [run_once(zelk_eval, data, path) for _ in range(RUNS)]
        except (RuntimeError, subprocess.TimeoutExpired) as failure:
            print(f"{name} n/a {str(failure) or 'timed out'}", flush=True)
            continue
        print(f"{name} {min(ms for ms, _ in runs):.3f} {runs[-1][1]}", flush=True)


if __name__ == "__main__":
    main(*sys.argv[1:])
