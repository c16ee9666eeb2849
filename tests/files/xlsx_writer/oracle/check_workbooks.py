"""Reads the workbooks zelk_xlsx_fixtures writes, with openpyxl and with
LibreOffice, and checks what each must hold: frozen bold header, widths,
number formats, fills, conditional formats, date serials, texts a workbook
spells in part, and the meaning of every translated formula after
LibreOffice has recalculated it.

Usage: check_workbooks.py FIXTURE_PROGRAM ZELK_EVAL WORK_FOLDER
(ZELK_EVAL runs rules.zelk, whose workbooks carry the color module's rules.)
"""
import csv
import datetime
import json
import os
import shutil
import subprocess
import sys
import warnings

import openpyxl
from openpyxl.utils.escape import unescape

failures = []

# The dates of dates.xlsx, in order: around the 1900 system's start and its
# 1900-02-29, and later leap days and ends of range, then days no serial
# holds. Those, and serial 0's 1899-12-31, are written as their text.
DATES = ["1899-12-31", "1900-01-01", "1900-02-28", "1900-03-01", "1970-01-01", "2000-02-29",
         "2024-02-29", "2024-12-31", "9999-12-31", "1899-12-30", "0001-01-01", "+10000-01-01"]
TEXT_DATES = {"1899-12-31", "1899-12-30", "0001-01-01", "+10000-01-01"}


def check(condition, what):
    if not condition:
        failures.append(what)


def luminance(rgb):
    def linear(c):
        c = c / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(rgb[i:i + 2], 16) for i in (0, 2, 4))
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def readable(rgb):
    lum = luminance(rgb)
    return "000000" if (lum + 0.05) / 0.05 >= 1.05 / (lum + 0.05) else "FFFFFF"


def rgb(color):
    return None if color is None or color.rgb is None else str(color.rgb)[-6:].upper()


def load(folder, name):
    with warnings.catch_warnings():
        # The data bar's 2010 extension is unknown to openpyxl; the base rule stays.
        warnings.simplefilter("ignore")
        return openpyxl.load_workbook(os.path.join(folder, name)).active


def rules(sheet):
    found = []
    for cf in sheet.conditional_formatting:
        for rule in cf.rules:
            found.append((str(cf.sqref), rule))
    return found


def filled(sheet, column):
    """Rows (1-based sheet rows) whose cell in `column` has a solid fill."""
    rows = []
    for row in range(2, sheet.max_row + 1):
        cell = sheet[f"{column}{row}"]
        if cell.fill is not None and cell.fill.fill_type == "solid":
            rows.append(row)
    return rows


def chars(sheet, column):
    """A column's width in characters: the file stores it with the writer's
    pixel padding (a fraction of a character) added."""
    return int(sheet.column_dimensions[column].width)


def check_header(sheet, name, names):
    check(sheet.freeze_panes == "A2", f"{name}: freeze panes {sheet.freeze_panes}")
    for i, expected in enumerate(names):
        cell = sheet.cell(row=1, column=i + 1)
        check(cell.value == expected, f"{name}: header {i} is {cell.value!r}")
        check(cell.font.b, f"{name}: header {i} not bold")


def check_highlights(folder, prefix):
    """The four highlight workbooks, written in C++ (no prefix) or by the
    color module's members in rules.zelk ("script_")."""
    sheet = load(folder, prefix + "highlight.xlsx")
    check_header(sheet, "highlight", ["name", "tons", "status"])
    found = rules(sheet)
    check(len(found) == 1, f"highlight: {len(found)} rules")
    if found:
        where, rule = found[0]
        check(where == "C2:C11", f"highlight: range {where}")
        check(rule.type == "expression", f"highlight: type {rule.type}")
        check(rule.formula == ['EXACT($C2,"Cancelled")'], f"highlight: formula {rule.formula}")
        check(rgb(rule.dxf.fill.bgColor) == "FF6347", f"highlight: fill {rgb(rule.dxf.fill.bgColor)}")
        check(rgb(rule.dxf.font.color) == readable("FF6347"), f"highlight: font {rgb(rule.dxf.font.color)}")
    check(filled(sheet, "C") == [], "highlight: fixed fills beside a live rule")

    sheet = load(folder, prefix + "highlight_row.xlsx")
    found = rules(sheet)
    check([w for w, _ in found] == ["A2:C11"], f"highlight_row: ranges {[w for w, _ in found]}")
    check(found and found[0][1].formula == ["($B2>100)"], "highlight_row: formula")

    heavy_rows = [row for row in range(2, 12) if (row - 2) * 30 + 0.5 > 100]
    sheet = load(folder, prefix + "user_function.xlsx")
    check(rules(sheet) == [], "user_function: a conditional format was written")
    check(filled(sheet, "A") == heavy_rows, f"user_function: fills on {filled(sheet, 'A')}")
    check(filled(sheet, "B") == [], "user_function: fills outside the rule's column")
    gold = rgb(sheet["A" + str(heavy_rows[0])].fill.fgColor)
    check(gold == "FFD700", f"user_function: fill {gold}")
    check(rgb(sheet["A" + str(heavy_rows[0])].font.color) == readable("FFD700"), "user_function: font colour")

    sheet = load(folder, prefix + "renamed.xlsx")
    check(sheet["C1"].value == "state", f"renamed: header {sheet['C1'].value}")
    check(rules(sheet) == [], "renamed: a conditional format was written")
    check(filled(sheet, "C") == [3, 6], f"renamed: fills on {filled(sheet, 'C')}")


def check_script_rules(folder):
    check_highlights(folder, "script_")
    sheet = load(folder, "script_bars.xlsx")
    found = rules(sheet)
    check([(w, r.type) for w, r in found] == [("B2:B11", "dataBar")], f"script bars: {[(w, r.type) for w, r in found]}")
    if found:
        check(rgb(found[0][1].dataBar.color) == "4682B4", f"script bars: colour {rgb(found[0][1].dataBar.color)}")
    sheet = load(folder, "script_scale4.xlsx")
    check(rules(sheet) == [], "script scale: four colours became a conditional format")
    fills = [rgb(sheet[f"B{row}"].fill.fgColor) for row in range(2, 12)]
    check(fills[0] == "FFFFFF" and fills[-1] == "000000" and None not in fills, f"script scale: fills {fills}")


def check_rule_workbooks(folder):
    check_highlights(folder, "")

    sheet = load(folder, "missing.xlsx")
    check(rules(sheet) == [], "missing: rules on missing columns were written")
    check(all(filled(sheet, c) == [] for c in "ABC"), "missing: fills written")

    sheet = load(folder, "bars.xlsx")
    found = rules(sheet)
    check(len(found) == 1 and found[0][0] == "B2:B11", f"bars: {[(w, r.type) for w, r in found]}")
    if found:
        bar = found[0][1]
        check(bar.type == "dataBar", f"bars: type {bar.type}")
        check(rgb(bar.dataBar.color) == "1F77B4", f"bars: colour {rgb(bar.dataBar.color)}")

    sheet = load(folder, "scales.xlsx")
    found = {where: rule for where, rule in rules(sheet)}
    check(sorted(found) == ["B2:B11", "C2:C11"], f"scales: ranges {sorted(found)}")
    if "B2:B11" in found:
        colors = [rgb(c) for c in found["B2:B11"].colorScale.color]
        check(colors == ["FFFFFF", "FF6347"], f"scales: two colours {colors}")
    if "C2:C11" in found:
        scale = found["C2:C11"].colorScale
        colors = [rgb(c) for c in scale.color]
        check(colors == ["FFFFFF", "FFD700", "1F77B4"], f"scales: three colours {colors}")
        check([v.type for v in scale.cfvo] == ["min", "percentile", "max"], "scales: three-colour stops")
    four = [rgb(sheet[f"A{row}"].fill.fgColor) for row in range(2, 12)]
    check(four[0] == "FFFFFF" and four[-1] == "000000" and None not in four, f"scales: four-colour fills {four}")

    sheet = load(folder, "empty.xlsx")
    check(sheet.max_row == 1, f"empty: {sheet.max_row} rows")
    check(rules(sheet) == [], "empty: rules written")
    check(chars(sheet, "A") == 3, f"empty: width A {sheet.column_dimensions['A'].width}")
    check(chars(sheet, "B") == 62, f"empty: width B {sheet.column_dimensions['B'].width}")


def check_formats(folder):
    sheet = load(folder, "formats.xlsx")
    cell = {sheet.cell(row=1, column=c).value: c for c in range(1, sheet.max_column + 1)}

    def at(name, row=2):
        return sheet.cell(row=row, column=cell[name])

    expectations = [
        ("jpy", 2, '"JPY "#,##0', 1234),
        ("usd", 2, '"USD "#,##0.00', 1234.5),
        ("usd", 3, '"KWD "#,##0.000', 2),
        ("price", 2, "$#,##0.00", 3.5),
        ("maybe", 2, "$#,##0.00", 1),
        ("span", 2, "[h]:mm:ss", datetime.timedelta(days=0.0625)),
        ("pct", 2, "0.##%", 0.2),
        ("dec", 2, "General", 0.125),
        ("dec", 3, "General", -7),
    ]
    for name, row, number_format, value in expectations:
        c = at(name, row)
        check(c.number_format == number_format, f"formats: {name}{row} format {c.number_format!r}")
        check(c.value == value, f"formats: {name}{row} value {c.value!r}")
    check(at("day").number_format == "yyyy-mm-dd", f"formats: date? format {at('day').number_format}")
    check(at("day").value == datetime.datetime(2024, 3, 5), f"formats: date value {at('day').value!r}")
    check(at("maybe", 3).number_format == "$#,##0.00", "formats: a blank in a currency? column keeps the format")
    check(at("when").number_format == "yyyy-mm-dd hh:mm:ss", "formats: datetime format")
    check(at("when").value == datetime.datetime(2024, 1, 1, 12, 0), f"formats: datetime {at('when').value!r}")
    check(at("at").number_format == "hh:mm:ss", "formats: time format")
    check(at("span", 3).value == "1mo", f"formats: a month is {at('span', 3).value!r}")
    check(at("flag").value is True and at("flag", 3).value is False, "formats: booleans")
    check(at("jpy", 3).value is None, "formats: blank cell")
    check(at("blanks").value is None and at("blanks").number_format == "General", "formats: blank column")
    paint = at("paint")
    check(paint.value == "#1F77B4", f"formats: colour text {paint.value!r}")
    check(rgb(paint.fill.fgColor) == "1F77B4", f"formats: colour fill {rgb(paint.fill.fgColor)}")
    check(rgb(paint.font.color) == readable("1F77B4"), "formats: colour font")
    check(rgb(at("paint", 3).font.color) == "000000", "formats: black text on white")
    width = chars(sheet, openpyxl.utils.get_column_letter(cell["long"]))
    check(width == 62, f"formats: 80-character column width {width}")

    # openpyxl reads serials by the workbook convention (serial 1 is
    # 1900-01-01, 59 is 1900-02-28, 61 is 1900-03-01); the days written as
    # text are texts.
    sheet = load(folder, "dates.xlsx")
    check(sheet.max_row == len(DATES) + 1, f"dates: {sheet.max_row} rows")
    for row, day in enumerate(DATES, start=2):
        value = sheet.cell(row=row, column=1).value
        expected = day if day in TEXT_DATES else datetime.datetime.fromisoformat(day)
        check(value == expected, f"dates: row {row} reads {value!r}, not {day}")


def libreoffice(folder, names, target):
    """Converts the named workbooks in one soffice call with a fresh profile
    that recalculates every formula on load."""
    profile = os.path.join(folder, "profile")
    user = os.path.join(profile, "user")
    os.makedirs(user, exist_ok=True)
    with open(os.path.join(user, "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                '</oor:items>\n')
    out = os.path.join(folder, "converted")
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", target,
                    "--outdir", out] + [os.path.join(folder, n) for n in names],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    return out


def texts_expected(folder):
    with open(os.path.join(folder, "texts_expected.json"), encoding="utf-8") as f:
        return json.load(f)


def check_texts(folder):
    """Each text reads back as written through openpyxl's decoding of the
    workbook's _xHHHH_ spellings: one pass over the cell, as every reader
    decodes."""
    sheet = load(folder, "texts.xlsx")
    got = [unescape(sheet.cell(row=r, column=1).value or "") for r in range(2, sheet.max_row + 1)]
    check(got == texts_expected(folder), f"texts through openpyxl: {got!r}")


def check_libreoffice(folder):
    out = libreoffice(folder, ["formulas.xlsx", "dates.xlsx", "texts.xlsx"], "csv:Text - txt - csv (StarCalc):44,34,76,1")
    with open(os.path.join(out, "texts.csv"), newline="", encoding="utf-8") as f:
        texts = [r[0] if r else "" for r in csv.reader(f)][1:]
    check(texts == texts_expected(folder), f"texts through LibreOffice: {texts!r}")
    with open(os.path.join(out, "formulas.csv"), newline="") as f:
        rows = list(csv.reader(f))
    with open(os.path.join(folder, "formulas_expected.tsv")) as f:
        for j, line in enumerate(f):
            source, *expected = line.rstrip("\n").split("\t")
            got = [rows[r + 1][3 + j] if len(rows[r + 1]) > 3 + j else "" for r in range(len(expected))]
            check(got == expected, f"formula of {source}: {got} != {expected}")
    # LibreOffice counts every serial from 1899-12-30, so it departs from the
    # convention before 1900-03-01 and agrees from then on.
    with open(os.path.join(out, "dates.csv"), newline="") as f:
        dates = [r[0] for r in csv.reader(f)][1:]
    check(dates[3:] == DATES[3:], f"dates through LibreOffice: {dates}")

    # The ods conversion keeps the formats and the rules' colours.
    out = libreoffice(folder, ["formats.xlsx", "highlight.xlsx"], "ods")
    for name in ("formats.ods", "highlight.ods"):
        check(os.path.getsize(os.path.join(out, name)) > 0, f"{name} is empty")


def main():
    program, zelk_eval, folder = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run([program, folder], check=True)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "rules.zelk"), folder)
    subprocess.run([zelk_eval, "rules.zelk"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    check_rule_workbooks(folder)
    check_script_rules(folder)
    check_formats(folder)
    check_texts(folder)
    check_libreoffice(folder)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
