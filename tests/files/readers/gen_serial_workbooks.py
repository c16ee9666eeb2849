"""Workbooks that openpyxl writes from Python dates, times and date-times, in
the 1900 date system, or the 1904 one when the output's name ends in
_1904.xlsx. openpyxl turns each value into a serial by the workbook
convention (1900: serial 1 is 1900-01-01, serial 60 the 1900-02-29 that
never was, serial 61 is 1900-03-01) and gives it its number format, so a
reader that brings back the same values keeps that convention.

Sheets, each a header row and one column per case:
  Dates     day: dates from the epoch's first days and around serial 60
  Serials   serial: the bare serials 0, 59, 60, 61 shown as dates
  Times     time: times of day (openpyxl's h:mm:ss); day: the bare serial 0
            and 2024-03-01, shown as dates
  Midnight  when: date-times, one at midnight; stamp: date-times all at
            midnight; day: dates
  LeapDay   (1900 system only) day: dates around the bare serial 60 shown as
            a date; when: date-times around serial 60 shown as a date-time
"""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

D = datetime.date
DT = datetime.datetime
T = datetime.time


def sheet(wb, title, columns):
    ws = wb.create_sheet(title)
    for c, (name, values) in enumerate(columns, start=1):
        ws.cell(row=1, column=c, value=name)
        for r, value in enumerate(values, start=2):
            if isinstance(value, tuple):  # (serial, number format): a bare serial
                cell = ws.cell(row=r, column=c, value=value[0])
                cell.number_format = value[1]
            else:
                ws.cell(row=r, column=c, value=value)


def main():
    path = sys.argv[1]
    epoch_1904 = path.endswith("_1904.xlsx")
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    if epoch_1904:
        wb.epoch = CALENDAR_MAC_1904
        first_days = [D(1904, 1, 1), D(1904, 1, 2), D(1904, 2, 29), D(1904, 3, 1), D(2024, 3, 1)]
    else:
        first_days = [D(1900, 1, 1), D(1900, 1, 2), D(1900, 2, 28), D(1900, 3, 1), D(2024, 3, 1)]
    date_format = "yyyy-mm-dd"
    sheet(wb, "Dates", [("day", first_days)])
    sheet(wb, "Serials", [("serial", [(s, date_format) for s in (0, 59, 60, 61)])])
    sheet(wb, "Times", [("time", [T(0, 0), T(9, 30, 15), T(23, 59, 59)]),
                        ("day", [(0, date_format), D(2024, 3, 1)])])
    early = DT(1904, 1, 1, 12) if epoch_1904 else DT(1900, 1, 1, 12)
    sheet(wb, "Midnight", [("when", [DT(2024, 3, 1, 9, 30, 15), DT(2024, 3, 2), early]),
                           ("stamp", [DT(2024, 3, 1), DT(2024, 3, 2)]),
                           ("day", [D(2024, 3, 1), D(2024, 3, 2)])])
    if not epoch_1904:
        sheet(wb, "LeapDay", [("day", [D(1900, 2, 28), (60, date_format), D(1900, 3, 1)]),
                              ("when", [DT(1900, 2, 28, 12), (60, "yyyy-mm-dd hh:mm:ss"), DT(1900, 3, 1, 6)])])
    wb.save(path)


if __name__ == "__main__":
    main()
