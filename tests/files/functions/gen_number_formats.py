"""A workbook as other programs write one, through openpyxl: numbers shown
with formats that say what they are (a point, a percent, dollars in plain
and accounting formats, elapsed time, tonnes, a currency's code), texts
typed with spaces at their ends, and a column whose texts are white space
alone. A load reads every number as the number it is (only date and time
formats change what a cell reads as), unless its schema names a unit.

Sheets:
  Formats  qty, rate, price, books, span, mass, euro, yen: numbers in the
           formats below; name: texts with spaces at their ends
  Spaces   s: texts, two of them white space alone
  Unsure   yen: amounts shown with a "¥" that no locale picks a currency
           for; euro: amounts shown in euros
"""
import sys

import openpyxl

COLUMNS = [
    ("qty", "0.0", [1.0, 2.0, 3.0]),
    ("rate", "0.0%", [0.125, 0.5, 1]),
    ("price", '"$"#,##0.00', [3.5, -2, 1234.5]),
    ("books", '_("$"* #,##0.00_);_("$"* (#,##0.00);_("$"* "-"??_);_(@_)', [10, 0.25, -7.5]),
    ("span", "[h]:mm:ss", [0.0625, 1.5, 0]),
    ("mass", '0.000 "t"', [2, 0.5, 12.25]),
    ("euro", '#,##0.00 "EUR"', [12.5, 3, 0.25]),
    ("yen", '"JPY "#,##0', [300, 1, 25]),
    ("name", None, ["Alice ", "  Bob", "Cy\t"]),
]


def main():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Formats"
    for c, (name, number_format, values) in enumerate(COLUMNS, start=1):
        ws.cell(row=1, column=c, value=name)
        for r, value in enumerate(values, start=2):
            cell = ws.cell(row=r, column=c, value=value)
            if number_format:
                cell.number_format = number_format
    spaces = wb.create_sheet("Spaces")
    for r, value in enumerate(["s", "a", " ", "b", "\t", "c"], start=1):
        spaces.cell(row=r, column=1, value=value)
    unsure = wb.create_sheet("Unsure")
    unsure.append(["yen", "euro"])
    for yen, euro in [(300, 1.5), (1, 2)]:
        unsure.append([yen, euro])
        unsure.cell(row=unsure.max_row, column=1).number_format = '"¥"#,##0'
        unsure.cell(row=unsure.max_row, column=2).number_format = "#,##0.00 [$€-407]"
    wb.save(sys.argv[1])


if __name__ == "__main__":
    main()
