#!/usr/bin/env python3
"""Cross-checks the finance oracle table against LibreOffice's own financial
functions: every row with a result becomes a spreadsheet formula (signs
mapped: the module's payments are positive, the spreadsheet's negative), one
headless conversion recalculates them all, and every number LibreOffice gives
must agree with the oracle's to 1e-10 relative. A formula LibreOffice refuses
is counted, not failed: Err:502 for arguments outside its domain (a salvage
above the cost, a single flow for XNPV, a negative rate for NOMINAL) and
Err:523 where its own rate search does not converge from the guess. A rate
below 1e-6 is finer than LibreOffice's own search decides, and is left to
the mpmath table.

Usage: check_finance_libreoffice.py ORACLE_TABLE WORK_FOLDER
"""
import datetime
import os
import shutil
import sys

from openpyxl import Workbook

from libreoffice import column_a

TOLERANCE = 1e-10
TINY_RATE = 1e-6


def parse(field):
    kind, text = field[:2], field[2:]
    if kind in ("i:", "d:"):
        return float(text)
    if kind == "a:":
        return [float(x) for x in text.split(",")] if text else []
    return [datetime.date.fromisoformat(x) for x in text.split(",")] if text else []


class Row:
    """One spreadsheet row: the formula in A, lists from column C on, dates
    on the row below."""

    def __init__(self, sheet, index):
        self.sheet, self.index = sheet, index

    def cells(self, values, offset=0):
        first = 3
        for k, v in enumerate(values):
            self.sheet.cell(row=self.index + offset, column=first + k, value=v)
        last = first + max(len(values), 1) - 1
        return f"{cell_name(first)}{self.index + offset}:{cell_name(last)}{self.index + offset}"


def cell_name(column):
    name = ""
    while column:
        column, rest = divmod(column - 1, 26)
        name = chr(65 + rest) + name
    return name


def formula(member, args, row):
    """The spreadsheet's formula for the member, as the module's value."""
    a = args
    if member == "pmt":
        return f"=-PMT({a[0]},{a[1]},{a[2]})"
    if member == "ipmt":
        return f"=-IPMT({a[0]},{a[1]},{a[2]},{a[3]})"
    if member == "ppmt":
        return f"=-PPMT({a[0]},{a[1]},{a[2]},{a[3]})"
    if member == "cumipmt":
        return f"=-CUMIPMT({a[0]},{a[1]},{a[2]},{a[3]},{a[4]},0)"
    if member == "cumprinc":
        return f"=-CUMPRINC({a[0]},{a[1]},{a[2]},{a[3]},{a[4]},0)"
    if member == "fv":
        return f"=-FV({a[0]},{a[1]},0,{a[2]})"
    if member == "pv":
        return f"=-PV({a[0]},{a[1]},0,{a[2]})"
    if member == "npv":
        if not a[1]:
            return "=0"
        rest = f"+NPV({a[0]},{row.cells(a[1][1:])})" if len(a[1]) > 1 else ""
        return f"={a[1][0]}{rest}"
    if member == "nper":
        return f"=NPER({a[0]},-{a[1]},{a[2]})"
    if member == "rate":
        guess = a[3] if len(a) > 3 else 0.1
        return f"=RATE({a[0]},-{a[1]},{a[2]},0,0,{guess})"
    if member == "irr":
        guess = a[1] if len(a) > 1 else 0.1
        return f"=IRR({row.cells(a[0])},{guess})"
    if member == "xirr":
        guess = a[2] if len(a) > 2 else 0.1
        return f"=XIRR({row.cells(a[0])},{row.cells(a[1], 1)},{guess})"
    if member == "xnpv":
        return f"=XNPV({a[0]},{row.cells(a[1])},{row.cells(a[2], 1)})"
    if member == "mirr":
        return f"=MIRR({row.cells(a[0])},{a[1]},{a[2]})"
    if member in ("effect", "nominal", "sln", "syd", "ddb", "db"):
        return f"={member.upper()}({','.join(str(x) for x in a)})"
    raise ValueError(member)


def main():
    table, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    book = Workbook()
    sheet = book.active
    cases = []
    with open(table, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            member, expected = fields[0], fields[-1]
            if expected.startswith("!"):
                continue
            want = float(expected[1:].split("~")[0])
            index = 2 * len(cases) + 1
            row = Row(sheet, index)
            sheet.cell(row=index, column=1, value=formula(member, [parse(x) for x in fields[1:-1]], row))
            sheet.cell(row=index, column=1).number_format = "0.00000000000000E+00"
            cases.append((line.rstrip("\n"), member, want))
    path = os.path.join(folder, "finance.xlsx")
    book.save(path)
    values = column_a(path, folder, "csv:Text - txt - csv (StarCalc):44,34,76,1", 240)

    agreed, refused, differed, counted, widest, tiny_rates = 0, {}, [], {}, 0.0, 0
    for k, (line, member, want) in enumerate(cases):
        text = values[2 * k] if 2 * k < len(values) else ""
        counted[member] = counted.get(member, 0) + 1
        if text.startswith("Err:"):
            refused[text] = refused.get(text, 0) + 1
            continue
        # LibreOffice's RATE search stops with up to about 1e-9 of the rate
        # undecided (2.3e-9 for a rate of 9.5e-10), so a rate below 1e-6 is
        # held to the mpmath table alone.
        if member == "rate" and abs(want) < TINY_RATE:
            tiny_rates += 1
            continue
        try:
            got = float(text)
        except ValueError:
            got = None
        gap = abs(got - want) / max(1.0, abs(want)) if got is not None else None
        if gap is not None and gap <= TOLERANCE:
            agreed += 1
            widest = max(widest, gap)
        else:
            differed.append(f"{line}\n    LibreOffice: {text}")
    print(f"{agreed} of {len(cases)} agree to {TOLERANCE} relative (at most {widest:.1e} apart) "
          f"({', '.join(f'{m} {n}' for m, n in sorted(counted.items()))}); "
          f"LibreOffice refused {', '.join(f'{n} with {e}' for e, n in sorted(refused.items())) or 'none'}; "
          f"{tiny_rates} rates below {TINY_RATE} left to the mpmath table")
    for d in differed:
        print(d)
    return 0 if not differed else 1


if __name__ == "__main__":
    sys.exit(main())
