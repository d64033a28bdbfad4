#!/usr/bin/env bash
# A teacher's outputs read by real clients: a class made of the quiz's own files (one pupil
# with three attempts, one after the lesson, a name that a spreadsheet would take for a
# formula), a class list with a missing pupil, then the CSV, the workbook (opened by
# LibreOffice Calc and by openpyxl) and the PDF report (read by pdftotext, drawn by pdftoppm).
#
# Usage: journal_outputs.sh PATH/TO/suvelar-journal ARTIFACT_DIR
# Leaves the outputs, LibreOffice's CSVs of the sheets and the report's first page as PNG in
# ARTIFACT_DIR.
set -euo pipefail

journal=$1
golden=$(cd "$(dirname "$0")/../golden" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
e2e_begin "$2"
need soffice pdftotext pdftoppm identify iconv /usr/bin/python3
rm -rf "${out:?}"/class.* "$out"/calc "$out"/page-*.png
class=$work/class
mkdir -p "$class"

# Ivanov: 0 % first, 72 % next (the best), 28 % last; Petrov hands in after the lesson.
with_header ended_before_any_answer.txt 'Иванов Иван Иванович 10А' ivanov-1.txt '2026-12-16 10:05'
with_header all_answered.txt 'ИВАНОВ  иван Иванович 10A' ivanov-2.txt '2026-12-16 10:20'
with_header no_names.txt 'иванов Иван Иванович 10а' ivanov-3.txt '2026-12-16 10:40'
with_header all_answered.txt '=HYPERLINK("http://x";"a,b") Ян  10А' formula.txt '2026-12-16 10:30'
with_header all_answered.txt 'Петров Пётр Петрович 10А' petrov.txt '2026-12-16 10:50'
printf 'Иванов Иван Иванович\t10А\r\nПетров Пётр Петрович;10А\r\nЁжикова Дарья Сергеевна;10А\r\n' |
    iconv -f utf-8 -t cp1251 >"$work/list.txt"

# Run as on a Russian teacher's desktop, whose locale writes numbers with a decimal comma.
locale -a | grep -qix 'ru_RU\.utf-\?8' || fail "no ru_RU.UTF-8 locale; ./setup --tests makes it"
LC_ALL=ru_RU.UTF-8 "$journal" --roster "$work/list.txt" --until '2026-12-16 10:45' --marks 90,70,25 \
    --csv "$out/class.csv" --xlsx "$out/class.xlsx" --pdf "$out/class.pdf" "$class" \
    >"$out/journal.out" 2>&1 || fail "the journal failed: $(cat "$out/journal.out")"
grep -q 'Учеников: 3, не сдали: 1, нет в списке: 1, оценки: «5» 0, «4» 3' "$out/journal.out" ||
    fail "the summary line: $(cat "$out/journal.out")"

# --- The CSV: the old columns in order, then the three new ones. ---
header=$(head -1 "$out/class.csv" | tr -d '\r' | sed 's/^\xEF\xBB\xBF//')
[[ $header == 'Файл,Ученик,Класс,Верно,Процент,Процент в файле,Замечания,'*',А18,Оценка,Попыток,Время файла' ]] ||
    fail "the CSV header: $header"
grep -q '^[^,]*ivanov-2\.txt,.*,4,3,2026-12-16 10:20:00' "$out/class.csv" ||
    fail "Ivanov's best attempt: $(grep ivanov "$out/class.csv")"
(($(grep -c ivanov "$out/class.csv") == 1)) || fail "Ivanov is not counted once"
grep -q '^,Ёжикова Дарья Сергеевна 10А,10А,.*не сдал' "$out/class.csv" || fail "the missing pupil"

# --- The workbook in LibreOffice Calc: every sheet to CSV, as Calc shows it. ---
# Calc gets a profile of its own; 44,34,76,1,,0,false,true,false,false,false,-1: commas,
# quotes, UTF-8, values as shown, every sheet to a file of its own.
mkdir -p "$out/calc"
timeout 180 soffice -env:UserInstallation="file://$work/calc-profile" --headless \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir "$out/calc" "$out/class.xlsx" >"$out/calc/soffice.log" 2>&1 ||
    fail "LibreOffice did not convert the workbook: $(cat "$out/calc/soffice.log")"
pupils=$out/calc/class-Ученики.csv
[[ -f $pupils && -f $out/calc/class-Вопросы.csv && -f $out/calc/class-Классы.csv ]] ||
    fail "the sheets Calc found: $(ls "$out/calc")"
head -1 "$pupils" | grep -q '^Ученик,Класс,Файл,Время файла,Верно,Процент,Оценка,Попыток,Замечания,А1,' ||
    fail "the pupils' sheet header: $(head -1 "$pupils")"
# The formula name is a text in Calc: shown as typed, not computed.
grep -qF '"=HYPERLINK(""http://x"";""a,b"") Ян  10А",10А,' "$pupils" ||
    fail "the formula name in Calc: $(grep -i hyperlink "$pupils")"
# The class under its one name (Cyrillic А), the file's Latin A in the remarks.
grep -q '^ИВАНОВ  иван Иванович 10A,10А,.*ivanov-2\.txt,2026-12-16 10:20:00,13,72,4,3,.*класс в файле: 10A' "$pupils" ||
    fail "Ivanov's row in Calc: $(grep -i иван "$pupils")"
grep -q '^А1,3,' "$out/calc/class-Вопросы.csv" || fail "the questions' sheet: $(head -3 "$out/calc/class-Вопросы.csv")"
grep -q '^10А,3,5,1,' "$out/calc/class-Классы.csv" || fail "the classes' sheet: $(cat "$out/calc/class-Классы.csv")"

# --- The workbook in openpyxl: types, frozen header, widths, shading. ---
/usr/bin/python3 "$here/check_workbook.py" "$out/class.xlsx" || fail "openpyxl found the workbook wrong"

# --- The report: its text, its pages, a page drawn. ---
pdftotext -layout "$out/class.pdf" "$out/class.pdf.txt"
for text in 'Результаты теста — Класс 10А' 'Учеников: 3, файлов: 5, не сдали: 1' \
    'Ёжикова Дарья Сергеевна' 'не сдал' 'изменён после' 'нет в списке' \
    'Ответы по вопросам' 'Диаграмма верных ответов' 'Страница 1 из' '=HYPERLINK'; do
    grep -qF "$text" "$out/class.pdf.txt" || fail "the report lacks «$text»"
done
pdftoppm -r 60 -gray -png -f 1 -l 1 "$out/class.pdf" "$out/page"
page=$(ls "$out"/page-*1.png)
[[ $(identify -format '%[fx:round(w/h*100)]' "$page") == 71 ]] || fail "the page is not A4 portrait"
# Printed black on white: mostly white, with real ink on it.
mean=$(identify -format '%[fx:round(mean*100)]' "$page")
((mean > 70 && mean < 99)) || fail "the page's mean grey is $mean %"
echo "passed: the class's CSV, workbook and report read by their clients"
