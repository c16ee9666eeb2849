#!/usr/bin/env python3
"""Writes the Easter Sundays that easter_oracle_test.cpp checks, worked out by
dateutil's Western (Gregorian) Easter for every year it supports.

Lines (tab-separated): year, Easter Sunday as YYYY-MM-DD.

Usage: gen_easter_dates.py OUTPUT
"""
import sys

from dateutil.easter import EASTER_WESTERN, easter

FIRST_YEAR = 1583
LAST_YEAR = 4099

with open(sys.argv[1], "w", encoding="utf-8") as out:
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        out.write(f"{year}\t{easter(year, EASTER_WESTERN).isoformat()}\n")
