"""Oracle for the workbench file's layout: for each state, the compact
payload (every non-ASCII character and control escaped) and the exact text
json.dumps writes for it with two-space indentation and raw UTF-8. One case
a line: the payload, a tab, the expected document's UTF-8 bytes in hexadecimal."""
import json
import sys

COLUMN = {"name": "price", "type": "decimal", "formula": ""}
STATES = [
    {"schema": [], "rows": []},
    {"schema": [COLUMN], "rows": []},
    {"schema": [COLUMN, {"name": "total", "type": "decimal", "formula": "[price] * 2"}],
     "rows": [["2.5", ""], ["", ""]]},
    {"schema": [{"name": "quote \" back \\ tab \t é", "type": "text", "formula": ""}],
     "rows": [["a\"b\\c\td é"], ["/ slash"]]},
    {"schema": [{"name": "c", "type": "text", "formula": ""}],
     "rows": [["".join(chr(c) for c in range(0x20))], ["\x7f DEL"], ["\u2028 \U0001F600"], ["\r\n"]]},
    {"schema": [{"name": "a", "type": "int", "formula": ""}, {"name": "b", "type": "text?", "formula": ""}],
     "rows": [["1", "x"], ["2", ""], ["3", "z"]]},
]

with open(sys.argv[1], "w", encoding="utf-8") as out:
    for state in STATES:
        payload = {"version": 2, "state": state}
        compact = json.dumps(payload, ensure_ascii=True, separators=(",", ":"))
        document = json.dumps(payload, indent=2, ensure_ascii=False)
        out.write(compact + "\t" + document.encode("utf-8").hex() + "\n")
