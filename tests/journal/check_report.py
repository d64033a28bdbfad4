"""The journal's PDF report checked page by page, as poppler reads and draws it: every page
numbered, nothing inked in the margins, a table on each page, no pupil's row cut by a page, no
heading last on a page, whole headings, each row number whole, the class in its own column,
the test's dates, and the hardest questions' bars telling apart from the others in grey.

Usage: check_report.py REPORT.pdf NAMES_FILE PAGES DATES CLASS... -- HARD_QUESTION...
NAMES_FILE is make_class.py's; PAGES the page count expected, or "LOW-HIGH"; DATES the test's
date as the report should give it. Renders go beside the report."""
import os
import re
import subprocess
import sys

pdf, names_file, pages_wanted, dates, *rest = sys.argv[1:]
split = rest.index("--")
classes, hard = rest[:split], [int(k) for k in rest[split + 1:]]
problems = []


def expect(condition, what):
    if not condition:
        problems.append(what)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


info = run("pdfinfo", pdf).decode()
pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
low, _, high = pages_wanted.partition("-")
expect(int(low) <= pages <= int(high or low), f"{pages} pages, not {pages_wanted}")
texts = [run("pdftotext", "-layout", "-f", str(p), "-l", str(p), pdf, "-").decode()
         for p in range(1, pages + 1)]

HEADINGS = {"Ученики", "Диаграмма верных ответов", "Ответы по вопросам", "Классы",
            "Сколько учеников выбрали каждый вариант; правильный — в скобках."}
# The words of the tables' headers: a line of these alone is (part of) a header row.
HEADER_WORDS = set("№ Ученик Класс Верно % Оценка Попыток Время файла Замечания Вопрос Ключ "
                   "1 2 3 4 Без ответа Другое Верно, Чаще всего неверно Учеников Файлов Не "
                   "сдали Средний процент Средняя оценка «5» «4» «3» «2»".split())
ROW_START = re.compile(r"^\s*(\d+) \S")
CLASS = re.compile(r"(?<!\S)(" + "|".join(re.escape(c) for c in classes) + r")(?!\S)")


def is_header(line):
    return bool(line.split()) and set(line.split()) <= HEADER_WORDS


# Each pupil's rows as pdftotext lays them out: from a line that starts with the row's number
# to the line before the next such line, the table's end or the page's.
rows = {}  # number: (page, text)
for page, text in enumerate(texts, 1):
    lines = [line for line in text.split("\n") if line.strip()]
    expect(re.fullmatch(rf".*Страница {page} из {pages}\s*", lines[-1]),
           f"page {page}: the foot line is {lines[-1]!r}")
    expect(dates in lines[-1], f"page {page}: the foot line lacks the dates {dates}")
    body = lines[:-1]
    last = body[-1].strip()
    expect(last not in HEADINGS and not is_header(last),
           f"page {page}: a heading or a header last on the page: {last!r}")
    header = next((i for i, line in enumerate(body)
                   if "Ученик" in line.split() and "Замечания" in line.split()), None)
    if header is None:
        continue
    expect("Попыток" in body[header].split(), f"page {page}: the header {body[header]!r}")
    i = header + 1
    while i < len(body) and is_header(body[i]):
        i += 1
    # A row cut by the page above would leave its rest here, before the first number.
    expect(i < len(body) and ROW_START.match(body[i]),
           f"page {page}: the table starts with {body[i] if i < len(body) else None!r}")
    number = None
    for line in body[i:]:
        start = ROW_START.match(line)
        if start:
            number = int(start.group(1))
            expect(number not in rows, f"row {number} twice")
            rows[number] = (page, line)
        elif number is None or line.strip() in HEADINGS:
            break
        else:
            rows[number] = (page, rows[number][1] + "\n" + line)

with open(names_file, encoding="utf-8") as file:
    names = [line.split("\t") for line in file.read().splitlines()]
# Every number from 1 on, whole: a number column too narrow breaks "100" into "10" and "0".
expect(sorted(rows) == list(range(1, len(names) + 1)),
       f"row numbers {sorted(rows)[:5]}…{sorted(rows)[-5:]}, {len(rows)} of {len(names)}")
by_time = {}
for number, (page, text) in rows.items():
    # The class once, in its column, not again after the name.
    found = CLASS.findall(text)
    expect(len(found) == 1, f"row {number}: the class {found} in {text!r}")
    time = re.search(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", text)
    by_time[time.group(0) if time else "-" + text.split()[1]] = text
for name, time in names:
    surname = name.split()[0]
    text = by_time.get(time if time != "-" else "-" + surname)
    expect(text is not None and surname in text.split(),
           f"{name} ({time}) not in one row: {text!r}")

whole = "".join(texts)
expect(f"Дата теста: {dates}." in whole, f"the test's date {dates} is not given")
expect("— самые трудные вопросы" in whole, "the chart's legend for the hardest")


# --- The pages as pictures, in grey at 100 dots an inch. ---
def pgm(path):
    with open(path, "rb") as file:
        data = file.read()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    assert magic == b"P5" and depth == b"255"
    return int(width), int(height), pixels


prefix = os.path.splitext(pdf)[0] + "-gray"
run("pdftoppm", "-r", "100", "-gray", pdf, prefix)
mm = 100 / 25.4
chart_page = next(p for p, text in enumerate(texts, 1) if "Диаграмма верных ответов" in text)
for page in range(1, pages + 1):
    width, height, pixels = pgm(f"{prefix}-{page:0{len(str(pages))}}.pgm")
    row = lambda y: pixels[y * width:(y + 1) * width]
    # The margins are 15 mm: nothing drawn within 12 mm of an edge, nothing cut there.
    edge = int(12 * mm)
    inked = [y for y in range(height) if min(row(y)[:edge] + row(y)[width - edge:]) < 200]
    inked += [y for y in list(range(edge)) + list(range(height - edge, height))
              if min(row(y)) < 200]
    expect(not inked, f"page {page}: ink in the margin on lines {inked[:3]}…")
    # Ink where the tables and the chart stand: every page is filled from the top, so the
    # upper half below the margin is never bare.
    upper = pixels[int(15 * mm) * width:height // 2 * width]
    dark = sum(upper.count(bytes([v])) for v in range(128)) / len(upper)
    expect(dark > 0.01, f"page {page}: {dark:.1%} of the upper half inked")

# The bars just above the question labels: a hardest one hatched (light and dark lines), the
# others plain.
words = run("pdftotext", "-bbox", "-f", str(chart_page), "-l", str(chart_page), pdf,
            "-").decode()
labels = {}
for x0, y0, x1, y1, word in re.findall(
        r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">А(\d+)</word>',
        words):
    labels.setdefault(float(y0), {})[int(word)] = (float(x0), float(y0), float(x1))
under_bars = next((line for line in labels.values() if len(line) == 18), {})
expect(under_bars, f"page {chart_page}: no line of the chart's labels А1…А18 as text")
width, height, pixels = pgm(f"{prefix}-{chart_page:0{len(str(pages))}}.pgm")
slot = (under_bars[18][0] - under_bars[1][0]) / 17 * 100 / 72 if under_bars else 0
spread = {}
for k, (x0, y0, x1) in under_bars.items():
    centre, top = (x0 + x1) / 2 * 100 / 72, y0 * 100 / 72
    values = [pixels[y * width + x]
              for y in range(int(top - 1.5 * mm - 0.3 * slot), int(top - 1.5 * mm))
              for x in range(int(centre - 0.2 * slot), int(centre + 0.2 * slot))]
    mean = sum(values) / len(values)
    spread[k] = (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5
expect(under_bars and all(spread[k] > 30 for k in hard) and
       all(spread[k] < 10 for k in spread if k not in hard),
       f"the bars' grey spread by question: { {k: round(s) for k, s in spread.items()} }")

for problem in problems:
    print("check_report:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
