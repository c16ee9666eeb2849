#!/usr/bin/env python3
"""Writes the text and regex module cases that text_regex_oracle_test.cpp checks.

encode_url against urllib.parse.quote(text, safe=""), over random texts of
ASCII, control and multi-byte characters.

The regex members against Python's re, only with patterns that cannot match
the empty text: re steps past an empty match differently from the module,
and everything else the patterns here use (classes, alternation, lazy and
greedy repetition, look-around, back-references, named groups, Unicode \\d
and \\w over the characters below) behaves the same in both. "$" and \\Z are
left out (they differ before a final line feed), and so is \\s (re counts
U+001C to U+001F as white space). A replacement is written in the module's
template syntax and expanded for re from the same parts.

Lines (tab-separated; a backslash, tab and line feed inside a field are
written \\\\, \\t and \\n):
  encode_url TEXT RESULT
  matches    TEXT PATTERN true|false
  find       TEXT PATTERN RESULT|<blank>
  find_all   TEXT PATTERN COUNT ITEM...
  split      TEXT PATTERN COUNT PIECE...
  replace    TEXT PATTERN TEMPLATE RESULT

Usage: gen_text_regex_cases.py OUTPUT
"""
import random
import re
import sys
import urllib.parse

SEED = 20260557

# Letters and digits of several scripts, signs, white space and controls.
ALPHABET = list("aabbxyzAZ0159_-.,;~ %&/?#=+@!") + ["é", "ß", "٣", "€", "😀", "\n", "\t", "\u00a0", "\x01", "\x7f", "\u0085"]

PATTERNS = [
    r"[0-9]+", r"\d+", r"\w+", r"[a-z]+", r"a|ab", r"ab|a", r"(a)(b)?", r"(?:ab)+", r"a.b", r"(?<=a)b",
    r"b(?=a)", r"(\w)\1", r"[^ ,]+", r"é+", r"\bx", r"(?P<w>\w)(?P<d>\d)", r"a{2,3}", r"[aé]+?", r".", r"(a|b)+",
    r"x(?!y)", r"[,.\-]", r"\W+", r"😀|€", r"(?<![a-z])\d", r"(a+)+b", r"[^\W\d]+", r"\D\d", r"(?i:A)b",
]


def escape(field):
    return field.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def random_text(rng, longest):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, longest)))


def templates(rng, pattern):
    """Replacement templates as parts: literal texts and group references."""
    compiled = re.compile(pattern)
    refs = [str(n) for n in range(compiled.groups + 1)] + list(compiled.groupindex)
    out = [[("lit", "<"), ("ref", "0"), ("lit", ">")], [("lit", "")], [("lit", "$ok\\")]]
    for _ in range(3):
        parts = []
        for _ in range(rng.randint(1, 4)):
            kind = rng.choice(["lit", "ref", "braced", "dollar"])
            if kind == "lit":
                parts.append(("lit", rng.choice(["-", "[", "]", " ", "é", "x"])))
            elif kind == "dollar":
                parts.append(("lit", "$"))
            else:
                parts.append((kind, rng.choice(refs)))
        out.append(parts)
    return out


def template_text(parts):
    """The module's syntax: a literal "$" is written "$$", and a reference
    followed by a letter, digit or "_" is written in braces."""
    text = ""
    for i, (kind, value) in enumerate(parts):
        following = parts[i + 1][1][:1] if i + 1 < len(parts) and parts[i + 1][0] == "lit" else ""
        if kind == "lit":
            text += value.replace("$", "$$")
        elif kind == "ref" and not re.match(r"\w", following):
            text += "$" + value
        else:
            text += "${" + value + "}"
    return text


def expand(parts, match):
    out = ""
    for kind, value in parts:
        if kind == "lit":
            out += value
        else:
            group = match.group(int(value) if value.isdigit() else value)
            out += group or ""
    return out


def main():
    rng = random.Random(SEED)
    lines = []
    for _ in range(400):
        text = random_text(rng, 12)
        lines.append(["encode_url", text, urllib.parse.quote(text, safe="")])
    for pattern in PATTERNS:
        compiled = re.compile(pattern)
        assert compiled.fullmatch("") is None and compiled.search("") is None, pattern
        for _ in range(25):
            text = random_text(rng, 16)
            found = [m.group(0) for m in compiled.finditer(text)]
            assert all(found), (pattern, text)
            lines.append(["matches", text, pattern, "true" if found else "false"])
            first = compiled.search(text)
            lines.append(["find", text, pattern, first.group(0) if first else "<blank>"])
            lines.append(["find_all", text, pattern, str(len(found))] + found)
            if compiled.groups == 0:
                pieces = compiled.split(text)
                lines.append(["split", text, pattern, str(len(pieces))] + pieces)
            for parts in templates(rng, pattern):
                result = compiled.sub(lambda m: expand(parts, m), text)
                lines.append(["replace", text, pattern, template_text(parts), result])
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
        for line in lines:
            out.write("\t".join(escape(field) for field in line) + "\n")


if __name__ == "__main__":
    main()
