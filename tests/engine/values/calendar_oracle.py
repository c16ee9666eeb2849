#!/usr/bin/env python3
"""Writes calendar_oracle.txt: dates, date-time sums and differences worked
out by Python's datetime module, for the calendar oracle test.

Run from this folder: python3 calendar_oracle.py > calendar_oracle.txt
The seed is fixed, so the table only changes when this script does.

Lines (fields separated by "|"):
  D|days since 1970-01-01|year|month|day|weekday (Monday 0)|day of year|ISO year|ISO week|strftime text
  S|date-time|microseconds added|resulting date-time
  F|date-time a|date-time b|microseconds from b to a
"""
import datetime
import random

# Names and numbers only: no locale-dependent or platform-padded year fields.
PATTERN = "%a %A %b %B %d %e %j %m %U %W %u %w %y"
EPOCH_ORDINAL = datetime.date(1970, 1, 1).toordinal()
MAX_ORDINAL = datetime.date.max.toordinal()
MAX_MICROS = (MAX_ORDINAL * 86400 - 1) * 10**6 + 999999

rng = random.Random(20240229)


def date_line(d):
    iso = d.isocalendar()
    return "D|{}|{}|{}|{}|{}|{}|{}|{}|{}".format(
        d.toordinal() - EPOCH_ORDINAL, d.year, d.month, d.day, d.weekday(),
        d.timetuple().tm_yday, iso[0], iso[1], d.strftime(PATTERN))


def random_datetime():
    micros = rng.randrange(0, MAX_MICROS)
    # Some whole seconds and whole milliseconds, to vary the fraction forms.
    kind = rng.randrange(3)
    if kind == 0:
        micros -= micros % 10**6
    elif kind == 1:
        micros -= micros % 1000
    return datetime.datetime(1, 1, 1) + datetime.timedelta(microseconds=micros)


dates = set()
for _ in range(2000):
    dates.add(datetime.date.fromordinal(rng.randrange(1, MAX_ORDINAL + 1)))
# Year boundaries, where week numbers change year.
for year in rng.sample(range(2, 9999), 120) + [2020, 2021, 2024, 2025, 2026, 2027]:
    for offset in range(-6, 7):
        dates.add(datetime.date(year, 1, 1) + datetime.timedelta(days=offset))
# Leap days of century years.
for year in (1600, 1700, 1800, 1900, 2000, 2100, 2400):
    for month, day in ((2, 28), (3, 1)):
        dates.add(datetime.date(year, month, day))
    if year % 400 == 0:
        dates.add(datetime.date(year, 2, 29))
dates.update((datetime.date.min, datetime.date.max, datetime.date(1970, 1, 1)))
for d in sorted(dates):
    print(date_line(d))

sums = 0
while sums < 1000:
    start = random_datetime()
    scale = 10 ** rng.randrange(0, 18)
    delta = rng.randrange(-scale, scale + 1) * rng.choice((1, 1000, 10**6))
    try:
        result = start + datetime.timedelta(microseconds=delta)
    except OverflowError:
        continue
    print("S|{}|{}|{}".format(start.isoformat(), delta, result.isoformat()))
    sums += 1

for _ in range(1000):
    a, b = random_datetime(), random_datetime()
    diff = a - b
    micros = (diff.days * 86400 + diff.seconds) * 10**6 + diff.microseconds
    print("F|{}|{}|{}".format(a.isoformat(), b.isoformat(), micros))
