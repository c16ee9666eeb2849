"""Check digits of container codes by the ISO 6346 formula, written apart
from the engine's code so that its tests compare against an independent
computation. Prints one table row per code for container_test.cpp."""

import string


def letter_values():
    # Values count up from 10, skipping multiples of 11.
    values, v = {}, 10
    for letter in string.ascii_uppercase:
        if v % 11 == 0:
            v += 1
        values[letter] = v
        v += 1
    return values


def check_digit(code):
    values = letter_values()
    total = sum((int(c) if c.isdigit() else values[c]) * 2**i for i, c in enumerate(code))
    return total % 11 % 10


CODES = ["CSQU305438", "MSCU123456", "MAEU789012", "HLXU314159", "TGHU271828",
         "OOLU000001", "CMAU999999", "TCNU424242", "ABCJ000000", "XYZZ654321",
         "QZXU123457", "MSCU000006", "BICU123456", "MSKU907032"]

if __name__ == "__main__":
    for code in CODES:
        print(f'{{"{code}", {check_digit(code)}}},')
