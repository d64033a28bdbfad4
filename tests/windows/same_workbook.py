"""Two workbooks hold the same sheets, in the same order, with the same cells: each cell's
value and type as openpyxl reads them, and each sheet's frozen panes and print settings.

Usage: same_workbook.py EXPECTED.xlsx ACTUAL.xlsx"""
import sys

import openpyxl


def contents(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = [[(type(c.value).__name__, c.value) for c in row] for row in sheet.iter_rows()]
        setup = (sheet.freeze_panes, sheet.page_setup.orientation, sheet.page_setup.paperSize,
                 sheet.page_setup.fitToWidth, sheet.print_title_rows)
        sheets.append((sheet.title, setup, cells))
    return sheets


expected, actual = contents(sys.argv[1]), contents(sys.argv[2])
problems = []
if [s[0] for s in expected] != [s[0] for s in actual]:
    problems.append(f"sheets {[s[0] for s in expected]} against {[s[0] for s in actual]}")
for (title, setup, cells), (_, other_setup, other_cells) in zip(expected, actual):
    if setup != other_setup:
        problems.append(f"{title}: settings {setup} against {other_setup}")
    if len(cells) != len(other_cells):
        problems.append(f"{title}: {len(cells)} rows against {len(other_cells)}")
    for r, (row, other_row) in enumerate(zip(cells, other_cells), start=1):
        if row != other_row:
            problems.append(f"{title} row {r}: {row} against {other_row}")
for problem in problems[:20]:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
