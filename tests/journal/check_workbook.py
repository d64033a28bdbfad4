"""The journal's workbook as openpyxl reads it: the sheets, the frozen header, fitted widths,
numbers stored as numbers, file times as dates, texts that look like formulas kept as texts,
wrong answers shaded and the key's count marked.

Usage: check_workbook.py BOOK.xlsx (the class of journal_outputs.sh)."""
import datetime
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


expect(book.sheetnames == ["Ученики", "Вопросы", "Классы"], f"sheets {book.sheetnames}")
for sheet in book.worksheets:
    # The header row frozen; on the pupils' sheet the names too.
    frozen = "B2" if sheet.title == "Ученики" else "A2"
    expect(sheet.freeze_panes == frozen, f"{sheet.title}: frozen at {sheet.freeze_panes}")
    widths = [sheet.column_dimensions[c.column_letter].width for c in sheet[1]]
    expect(all(w and w >= 4 for w in widths), f"{sheet.title}: widths {widths}")

pupils = book["Ученики"]
header = [c.value for c in pupils[1]]
expect(header[:9] == ["Ученик", "Класс", "Файл", "Время файла", "Верно", "Процент", "Оценка",
                      "Попыток", "Замечания"] and header[9] == "А1" and header[-1] == "А18",
       f"pupils' header {header}")
rows = {row[0].value: row for row in pupils.iter_rows(min_row=2)}
ivanov = rows.get("ИВАНОВ  иван Иванович 10A")
if ivanov is None:
    problems.append(f"no Ivanov among {list(rows)}")
else:
    values = [c.value for c in ivanov]
    expect(values[3] == datetime.datetime(2026, 12, 16, 10, 20), f"Ivanov's time {values[3]!r}")
    expect(values[4:8] == [13, 72, 4, 3] and all(isinstance(v, int) for v in values[4:8]),
           f"Ivanov's numbers {values[4:8]!r}")
    answers = ivanov[9:27]
    expect(all(isinstance(c.value, int) for c in answers), "answers are not numbers")
    shaded = [c.fill.fgColor.rgb.endswith("FFD7D2") for c in answers]
    expect(shaded.count(True) == 5, f"wrong answers shaded: {shaded}")
formula = [c for c in pupils["A"] if str(c.value).startswith("=HYPERLINK")]
expect(len(formula) == 1 and formula[0].data_type == "s",
       f"the formula name is not a text: {[(c.value, c.data_type) for c in formula]}")
missing = rows.get("Ёжикова Дарья Сергеевна 10А")
expect(missing is not None and missing[8].value == "не сдал" and missing[5].value is None,
       "the missing pupil's row")

questions = book["Вопросы"]
first = [c.value for c in questions[2]]
expect(first[0] == "А1" and all(isinstance(v, int) for v in first[1:9]),
       f"А1's row {first}")
key = first[1]
expect(questions.cell(row=2, column=2 + key).font.bold, "the key's count is not marked")
expect(sum(first[2:8]) == 3, f"А1's counts do not add up to the pupils: {first}")

classes = book["Классы"]
tenth = [c.value for c in classes[2]]
expect(tenth[:4] == ["10А", 3, 5, 1] and tenth[4] == 72 and tenth[7] == 3,
       f"the class's row {tenth}")

for problem in problems:
    print("check_workbook:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
