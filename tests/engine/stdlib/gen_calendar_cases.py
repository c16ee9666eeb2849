#!/usr/bin/env python3
"""Writes the calendar module cases that calendar_oracle_test.cpp checks.

Spreadsheet date functions are worked out by LibreOffice (headless, every
formula recalculated on load): EDATE, WORKDAY and NETWORKDAYS with a list of
holidays, WEEKNUM, YEARFRAC with bases 0, 2, 3 and 4, and DATEDIF. Serial
numbers go through openpyxl's from_excel, epoch seconds through Python's
datetime.

Where the module counts differently on purpose, those cases are left out
here and covered by hand in the script cases:
- a month step from a month's last day lands on the target month's last day
  (EDATE, and DATEDIF's "YD" and "MD", which step months the same way), and
  DATEDIF's "YD" and "MD" count from the month step's day even where it was
  clamped to a shorter month;
- YEARFRAC basis 0 reads the last day of February as day 30;
- YEARFRAC basis 1 divides by the mean length of the years touched;
- WEEKNUM gives the last days of December their own year's week, where
  LibreOffice counts them in the next year's first week.

Lines (tab-separated), the expected value last:
  holidays  DATE...                      the holiday list of WORKDAY and NETWORKDAYS
  edate     START MONTHS RESULT
  workday   START DAYS RESULT
  networkdays START END COUNT
  weeknum   DATE sunday|monday WEEK
  yearfrac  START END BASIS DAYS         the fraction times its year (365 for basis 3, else 360)
  datedif   START END UNIT COUNT
  from_serial SERIAL DATE MILLISECONDS   milliseconds since midnight
  from_epoch  SECONDS DATE MICROSECONDS  microseconds since midnight

Usage: gen_calendar_cases.py OUTPUT
"""
import calendar
import csv
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal

import openpyxl
from openpyxl.utils.datetime import from_excel

SEED = 20260105
FIRST = datetime.date(2019, 1, 1)
LAST = datetime.date(2031, 12, 31)
HOLIDAY_COLUMN = "Z"


def is_month_end(d):
    return d.day == calendar.monthrange(d.year, d.month)[1]


def is_february_end(d):
    return d.month == 2 and is_month_end(d)


def days_between(rng, first, last):
    return first + datetime.timedelta(days=rng.randrange((last - first).days + 1))


def formula_date(d):
    return f"DATE({d.year},{d.month},{d.day})"


def month_ends_and_neighbours():
    """The days where month arithmetic goes wrong: the last four of each
    month of two years (one of them leap) and the first of the next."""
    days = []
    for year in (2023, 2024):
        for month in range(1, 13):
            length = calendar.monthrange(year, month)[1]
            days += [datetime.date(year, month, day) for day in range(length - 3, length + 1)]
            days.append(datetime.date(year, month, 1))
    return days


class Sheet:
    """Formulas in column A, one case a row; each case remembers how to turn
    the cell's value into its line."""

    def __init__(self):
        self.cases = []

    def add(self, formula, line):
        self.cases.append((formula, line))


def serial_to_date(value):
    # The calculated cells are serials from 1900-03-01 on.
    return datetime.date(1899, 12, 30) + datetime.timedelta(days=int(float(value)))


def edate_case(start, months, result):
    if is_month_end(start) and not is_month_end(result):
        return None  # the module keeps a month end a month end
    return ("edate", start, months, result)


def weeknum_case(day, start, value):
    week = int(float(value))
    if day.month == 12 and week == 1:
        return None  # LibreOffice counts the week holding the next 1 January as that year's first
    return ("weeknum", day, start, week)


def build_cases(rng, sheet, holidays):
    months_ends = month_ends_and_neighbours()
    starts = months_ends + [days_between(rng, FIRST, LAST) for _ in range(150)]

    for start in starts:
        for months in (-25, -13, -1, 1, 2, 11, 12, 37):
            sheet.add(f"=EDATE({formula_date(start)},{months})",
                      lambda v, s=start, m=months: edate_case(s, m, serial_to_date(v)))

    holiday_range = f"${HOLIDAY_COLUMN}$1:${HOLIDAY_COLUMN}${len(holidays)}"
    for _ in range(250):
        start = days_between(rng, datetime.date(2020, 1, 1), datetime.date(2030, 12, 31))
        days = rng.choice((-260, -30, -7, -2, -1, 0, 1, 2, 5, 23, 260))
        sheet.add(f"=WORKDAY({formula_date(start)},{days},{holiday_range})",
                  lambda v, s=start, n=days: ("workday", s, n, serial_to_date(v)))
    for _ in range(250):
        a = days_between(rng, datetime.date(2020, 1, 1), datetime.date(2030, 12, 31))
        b = a + datetime.timedelta(days=rng.choice((-400, -31, -8, -1, 0, 1, 3, 9, 45, 700)))
        sheet.add(f"=NETWORKDAYS({formula_date(a)},{formula_date(b)},{holiday_range})",
                  lambda v, a=a, b=b: ("networkdays", a, b, int(float(v))))

    # Every kind of year (its 1 January's weekday, leap or not) turns up in
    # 28 consecutive years.
    for year in range(2020, 2048):
        first = datetime.date(year, 1, 1)
        last = datetime.date(year, 12, 31)
        days = [first + datetime.timedelta(days=i) for i in range(14)]
        days += [last - datetime.timedelta(days=i) for i in range(10)]
        days += [days_between(rng, first, last) for _ in range(6)]
        for d in days:
            for start, code in (("sunday", 1), ("monday", 2)):
                sheet.add(f"=WEEKNUM({formula_date(d)},{code})", lambda v, d=d, s=start: weeknum_case(d, s, v))

    pairs = [(a, b) for a in months_ends for b in rng.sample(months_ends, 6)]
    pairs += [(days_between(rng, FIRST, LAST), days_between(rng, FIRST, LAST)) for _ in range(300)]
    for a, b in pairs:
        for basis in (0, 2, 3, 4):
            if basis == 0 and (is_february_end(a) or is_february_end(b)):
                continue
            year = 365 if basis == 3 else 360
            sheet.add(f"=ROUND(YEARFRAC({formula_date(a)},{formula_date(b)},{basis})*{year},6)",
                      lambda v, a=a, b=b, basis=basis: ("yearfrac", a, b, basis, round(float(v))))
        lo, hi = min(a, b), max(a, b)
        for unit in ("Y", "M", "D", "YM", "YD", "MD"):
            if unit in ("YD", "MD") and (is_month_end(lo) or lo.day > 28):
                continue
            sheet.add(f'=DATEDIF({formula_date(lo)},{formula_date(hi)},"{unit}")',
                      lambda v, a=lo, b=hi, u=unit: ("datedif", a, b, u, int(float(v))))


def recalculate(folder, sheet, holidays):
    """Writes the formulas into a workbook, lets LibreOffice recalculate and
    export it as CSV, and returns the calculated column A."""
    book = openpyxl.Workbook()
    ws = book.active
    for row, (formula, _) in enumerate(sheet.cases, start=1):
        ws.cell(row=row, column=1, value=formula)
    for row, day in enumerate(holidays, start=1):
        ws[f"{HOLIDAY_COLUMN}{row}"] = f"={formula_date(day)}"
    path = os.path.join(folder, "cases.xlsx")
    book.save(path)

    profile = os.path.join(folder, "profile")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                '</oor:items>\n')
    # Numbers as stored, not as shown.
    target = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", target,
                    "--outdir", folder, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    with open(os.path.join(folder, "cases.csv"), newline="") as f:
        values = [row[0] if row else "" for row in csv.reader(f)]
    if len(values) < len(sheet.cases):
        sys.exit(f"LibreOffice returned {len(values)} values for {len(sheet.cases)} formulas")
    return values


def serial_cases(rng):
    serials = [Decimal(1), Decimal("1.5"), Decimal("59"), Decimal("59.99999"), Decimal("61"), Decimal("61.00001"),
               Decimal("2958465.99998")]
    for _ in range(300):
        whole = rng.choice((rng.randrange(1, 60), rng.randrange(61, 2958466)))
        serials.append(Decimal(whole) + Decimal(rng.randrange(100000)) / 100000)
    for serial in serials:
        moment = from_excel(float(serial))
        millis = (moment.hour * 3600 + moment.minute * 60 + moment.second) * 1000 + moment.microsecond // 1000
        yield ("from_serial", serial, moment.date(), millis)


def epoch_cases(rng):
    epoch = datetime.datetime(1970, 1, 1)
    first = int((datetime.datetime(1, 1, 1) - epoch).total_seconds())
    last = int((datetime.datetime(9999, 12, 31, 23, 59, 59) - epoch).total_seconds())
    seconds = [Decimal(0), Decimal(-1), Decimal("-0.015625"), Decimal(86399), Decimal(first), Decimal(last)]
    for _ in range(300):
        # Sixty-fourths of a second are exact in binary and whole microseconds.
        seconds.append(Decimal(rng.randrange(first, last)) + Decimal(rng.randrange(64)) / 64)
    for s in seconds:
        whole = int(s // 1)
        moment = epoch + datetime.timedelta(seconds=whole) + datetime.timedelta(seconds=float(s - whole))
        micros = (moment.hour * 3600 + moment.minute * 60 + moment.second) * 1000000 + moment.microsecond
        yield ("from_epoch", s, moment.date(), micros)


def text(field):
    return field.isoformat() if isinstance(field, datetime.date) else str(field)


def main():
    rng = random.Random(SEED)
    holidays = sorted({days_between(rng, FIRST, LAST) for _ in range(60)})
    sheet = Sheet()
    build_cases(rng, sheet, holidays)
    folder = tempfile.mkdtemp(prefix="zelk-calendar-oracle-")
    try:
        values = recalculate(folder, sheet, holidays)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    lines = [("holidays", *holidays)]
    for (formula, line), value in zip(sheet.cases, values):
        if value == "" or value.startswith("#") or value.startswith("Err"):
            sys.exit(f"LibreOffice could not calculate {formula}: {value!r}")
        case = line(value)
        if case:
            lines.append(case)
    lines += serial_cases(rng)
    lines += epoch_cases(rng)
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for line in lines:
            out.write("\t".join(text(field) for field in line) + "\n")


if __name__ == "__main__":
    main()
