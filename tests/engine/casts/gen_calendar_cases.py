#!/usr/bin/env python3
"""Writes the calendar cases that cast_calendar_oracle_test.cpp checks: the
parts that date casts take out of a date, and day counts between dates,
worked out by Python's datetime module.

Lines (tab-separated):
  P  date  year  month  day  weekday (Monday 0)  ISO week  month name  day name
  D  date a  date b  days from b to a

The dates come from a fixed seed, so the table is the same on every run.

Usage: gen_calendar_cases.py OUTPUT
"""
import datetime
import random
import sys

SEED = 20241230
MAX_ORDINAL = datetime.date.max.toordinal()

rng = random.Random(SEED)
dates = {datetime.date.fromordinal(rng.randrange(1, MAX_ORDINAL + 1)) for _ in range(1500)}
# Around new year, where ISO weeks move to the neighbouring year.
for year in rng.sample(range(2, 9999), 60) + [2020, 2021, 2024, 2025, 2026]:
    for offset in range(-4, 5):
        dates.add(datetime.date(year, 1, 1) + datetime.timedelta(days=offset))

lines = []
for d in sorted(dates):
    lines.append("\t".join(["P", d.isoformat(), str(d.year), str(d.month), str(d.day), str(d.weekday()),
                            str(d.isocalendar()[1]), d.strftime("%B"), d.strftime("%A")]))
ordered = sorted(dates)
for _ in range(1500):
    a, b = rng.choice(ordered), rng.choice(ordered)
    lines.append("\t".join(["D", a.isoformat(), b.isoformat(), str((a - b).days)]))

with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("\n".join(lines) + "\n")
