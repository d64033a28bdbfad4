"""The journal's workbook as it prints, as openpyxl reads its page setup: every sheet on A4,
one page wide and as many tall as it takes, its header row repeated atop each page and page
numbers at the foot; the wide pupils' sheet across the paper, its names frozen in view.

Usage: check_workbook_print.py BOOK.xlsx"""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


for sheet in book.worksheets:
    setup = sheet.page_setup
    wide = sheet.title == "Ученики"
    expect(setup.orientation == ("landscape" if wide else "portrait"),
           f"{sheet.title}: orientation {setup.orientation}")
    expect(str(setup.paperSize) == "9", f"{sheet.title}: paper {setup.paperSize}, not A4")
    expect(sheet.sheet_properties.pageSetUpPr is not None and
           sheet.sheet_properties.pageSetUpPr.fitToPage, f"{sheet.title}: not fitted to pages")
    # fitToWidth left out means 1, the file format's default.
    expect(setup.fitToWidth in (None, 1, "1") and str(setup.fitToHeight) == "0",
           f"{sheet.title}: fitted {setup.fitToWidth} wide, {setup.fitToHeight} tall")
    expect(sheet.print_title_rows in ("1:1", "$1:$1"),
           f"{sheet.title}: print titles {sheet.print_title_rows}")
    expect("&P" in (sheet.oddFooter.center.text or ""), f"{sheet.title}: no page number")
    expect(sheet.freeze_panes == ("B2" if wide else "A2"),
           f"{sheet.title}: frozen at {sheet.freeze_panes}")

for problem in problems:
    print("check_workbook_print:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
