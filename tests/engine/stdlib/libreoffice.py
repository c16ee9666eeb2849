"""LibreOffice (headless) as a calculator for the oracle scripts beside this
file: a workbook of formulas in column A goes in, the calculated column
comes out.

The scripts import it from their own folder (Python puts a script's folder
first on its path).
"""
import csv
import os
import subprocess

# A user profile that makes Calc recalculate every formula of an .xlsx on
# load, rather than trust the values cached in the file.
RECALCULATE_ON_LOAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                       '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                       'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                       'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                       '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                       '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
                       '</oor:items>\n')


def column_a(workbook, folder, target, timeout):
    """Recalculates `workbook` (an .xlsx) in a fresh profile under `folder`,
    converts it into `folder` with the CSV filter `target`, and returns the
    first cell of every row ("" for an empty row)."""
    profile = os.path.join(folder, "profile")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write(RECALCULATE_ON_LOAD)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", target,
                    "--outdir", folder, workbook],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    converted = os.path.splitext(os.path.basename(workbook))[0] + ".csv"
    with open(os.path.join(folder, converted), newline="", encoding="utf-8") as f:
        return [row[0] if row else "" for row in csv.reader(f)]
