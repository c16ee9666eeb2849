"""Compares the delimited and JSON-lines files zelk_text_fixtures writes with
what Python's csv.writer (line terminator "\\n") writes for the same cells,
and with json.loads of each line. (A lone carriage return, which we quote and
csv.writer with a "\\n" terminator does not, is a unit test of its own.)

Usage: check_texts.py FIXTURE_PROGRAM WORK_FOLDER
"""
import csv
import decimal
import io
import json
import os
import shutil
import subprocess
import sys

failures = []


def cell_text(kind, text):
    """The text a delimited file holds for a cell."""
    if kind == "blank":
        return ""
    if kind == "decimal":
        value = decimal.Decimal(text).normalize()
        written = "0" if value == 0 else format(value, "f")
        # A whole one an int could hold keeps a point, or it loads back an int.
        if "." not in written and -(2**63) <= value < 2**63:
            written += ".0"
        return written
    return text


def record(fields, delimiter):
    """One record as csv.writer writes it, but for a field that begins or
    ends with white space or another control, which is quoted, since only
    quotes keep those bytes from a reader's trimming."""
    parts = []
    for field in fields:
        at_risk = field != "" and (field[0] <= " " or field[-1] <= " ")
        quoting = csv.QUOTE_ALL if at_risk else csv.QUOTE_MINIMAL
        made = io.StringIO(newline="")
        csv.writer(made, delimiter=delimiter, lineterminator="\n", quoting=quoting).writerow([field])
        parts.append(made.getvalue()[:-1] if field != "" else "")
    line = delimiter.join(parts)
    # A record of one empty field is two quotes, as csv.writer writes it.
    return (line if line != "" else '""') + "\n"


def expected_json(kind, text):
    if kind == "blank":
        return None
    if kind == "int":
        return int(text)
    if kind == "decimal":
        return decimal.Decimal(text)
    if kind == "bool":
        return text == "true"
    return text


def compact(line):
    """No white space between tokens: every space lies inside a string."""
    in_string = escaped = False
    for c in line:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c.isspace():
            return False
    return True


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run([program, folder], check=True)
    with open(os.path.join(folder, "cells.json"), encoding="utf-8") as f:
        cells = json.load(f)

    for name, delimiter in (("table.csv", ","), ("table.tsv", "\t")):
        made = record(cells["header"], delimiter)
        for row in cells["rows"]:
            made += record([cell_text(kind, text) for kind, text in row], delimiter)
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            written = f.read()
        if written != made:
            failures.append(f"{name}: {written!r} != {made!r}")

    with open(os.path.join(folder, "table.jsonl"), encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    if lines[-1] != "":
        failures.append("table.jsonl: the last line has no line feed")
    lines = lines[:-1]
    if len(lines) != len(cells["rows"]):
        failures.append(f"table.jsonl: {len(lines)} lines")
    for i, (line, row) in enumerate(zip(lines, cells["rows"])):
        got = json.loads(line, parse_float=decimal.Decimal, object_pairs_hook=list)
        keys = [k for k, _ in got]
        if keys != cells["header"]:
            failures.append(f"table.jsonl line {i + 1}: keys {keys}")
        for (key, value), (kind, text) in zip(got, row):
            want = expected_json(kind, text)
            # A decimal without a fraction comes back as an integer.
            kinds = (int, decimal.Decimal) if kind == "decimal" else (type(want),)
            same = value == want and type(value) in kinds
            if not same:
                failures.append(f"table.jsonl line {i + 1} {key}: {value!r} != {want!r}")
        if not compact(line):
            failures.append(f"table.jsonl line {i + 1} is not compact: {line!r}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
