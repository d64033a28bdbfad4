#!/usr/bin/env bash
# What the command line makes of files and folders a teacher's machine really holds: a run
# from cron (no XDG_RUNTIME_DIR) with only the journal's own lines on standard error, folders
# that lead back to themselves, a name holding a NUL byte through the workbook, and pupils of
# the class list whose only file is empty or cut off.
#
# Usage: reading_cli.sh PATH/TO/suvelar-journal ARTIFACT_DIR
set -euo pipefail

journal=$1
out=$2
golden=$(cd "$(dirname "$0")/../golden" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v pdftotext >/dev/null || fail "pdftotext is missing; ./setup --tests installs it"

# The program as cron starts it: no display, no runtime folder, a bare environment. Standard
# output to $work/stdout, standard error to $work/stderr; the exit code in $rc.
run() {
    rc=0
    env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
        timeout 120 "$journal" "$@" >"$work/stdout" 2>"$work/stderr" || rc=$?
}

expect_stderr() {
    diff -u <(printf '%s\n' "$@") "$work/stderr" >&2 ||
        fail "standard error is not the journal's lines alone (above)"
}

class=$work/school/class
mkdir -p "$class"
cp "$golden"/*.txt "$class/"
printf 'not a results file\r\n' >"$class/notes.txt"
notes="$class/notes.txt: не файл результатов: строк 1, а не 25"

# --- The chart and the report from cron: Qt's notes about its runtime folder stay out. ---
run --pdf "$work/report.pdf" --chart "$work/chart.png" "$class"
((rc == 0)) || fail "--pdf --chart exited with $rc: $(cat "$work/stderr")"
[[ -s $work/report.pdf && -s $work/chart.png ]] || fail "the report or the chart is missing"
expect_stderr "$notes"

# --- A link to the folder's parent named, and the folder named too: each folder walked once.
# The link in the folder is listed once, not once for each way to it. ---
ln -s .. "$class/up"
run --csv "$work/loop.csv" "$class/up" "$class"
((rc == 0)) || fail "the folder with a link back exited with $rc: $(cat "$work/stderr")"
expect_stderr "$class/up/class/notes.txt: не файл результатов: строк 1, а не 25" \
    "$class/up/class/up: символическая ссылка, не открывается"
grep -q '^Прочитано файлов: 4, пропущено: 2,' "$work/stdout" || fail "$(cat "$work/stdout")"
rm "$class/up"

# A folder mounted inside itself (root can, in a mount namespace of its own), as a network
# share may show a link back: walked once, known by its identity, though its path is new.
if (($(id -u) == 0)) && unshare -m --propagation private true 2>/dev/null; then
    mkdir "$class/again"
    ln -s notes.txt "$class/link"
    rc=0
    # shellcheck disable=SC2016 # the inner shell expands them
    env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
        unshare -m --propagation private sh -c 'mount --bind "$1" "$1/again" && shift &&
            exec timeout 120 "$@"' sh "$class" "$journal" --csv "$work/mount.csv" "$class" \
        >"$work/stdout" 2>"$work/stderr" || rc=$?
    ((rc == 0)) || fail "the folder mounted in itself exited with $rc: $(cat "$work/stderr")"
    expect_stderr "$class/link: символическая ссылка, не открывается" "$notes"
    rmdir "$class/again"
    rm "$class/link"
else
    echo "note: not root, or no mount namespace: the folder mounted in itself is not tried"
fi

# --- A NUL byte in a name: the whole name in the workbook and the CSV, and said. ---
mkdir "$work/nul"
# "Иванов" then the NUL, in Windows-1251 as the quiz writes.
sed '1s/^\xc8\xe2\xe0\xed\xee\xe2/&\x00/' "$golden/all_answered.txt" >"$work/nul/ivanov.txt"
grep -qaP '\x00' "$work/nul/ivanov.txt" || fail "the NUL did not go into the file"
run --xlsx "$work/nul.xlsx" --csv "$work/nul.csv" "$work/nul"
((rc == 0)) || fail "the file with a NUL exited with $rc: $(cat "$work/stderr")"
cp "$work/nul.xlsx" "$work/nul.csv" "$out/"
name=$'Иванов\uFFFD Иван Иванович 10А'
grep -qF "$name" "$work/nul.csv" || fail "the CSV lacks the whole name: $(cat "$work/nul.csv")"
grep -qaP '\x00' "$work/nul.csv" && fail "the CSV holds the NUL"
/usr/bin/python3 - "$work/nul.xlsx" "$name" <<'EOF'
import sys

import openpyxl

sheet = openpyxl.load_workbook(sys.argv[1])["Ученики"]
header = [c.value for c in sheet[1]]
row = [c.value for c in sheet[2]]
name, remarks = row[header.index("Ученик")], row[header.index("Замечания")]
if name != sys.argv[2] or "нулевой байт показан как «\ufffd»" not in remarks:
    sys.exit(f"FAIL: the workbook has the name {name!r}, the remarks {remarks!r}")
EOF

# --- The class list: a pupil whose only file is empty (known by the file's name), one whose
# file is cut off (known by its line 1), one with no file at all. ---
mkdir "$work/roster"
cp "$golden/all_answered.txt" "$work/roster/"
: >"$work/roster/Ёжикова Д.П.txt"
head -n 10 "$golden/ended_before_any_answer.txt" >"$work/roster/cut.txt"
printf '%s\n' $'Иванов Иван Иванович\t10А' $'Ёжикова Дарья Павловна\t10А' \
    $'Петров Пётр Петрович\t9Б' 'Смирнов Олег Ильич;9Б' >"$work/list.txt"
run --roster "$work/list.txt" --csv "$work/roster.csv" --pdf "$work/roster.pdf" "$work/roster"
((rc == 0)) || fail "the class with the list exited with $rc: $(cat "$work/stderr")"
cp "$work/roster.csv" "$work/roster.pdf" "$out/"
# Ученик and Замечания of the pupils without a file read, class by class as a school lists them.
lines=$(/usr/bin/python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig")))
for row in rows[1:]:
    if not row[0]:
        print(row[1] + " | " + row[6])' "$work/roster.csv")
expected='Петров Пётр Петрович 9Б | файл не читается: cut.txt — не файл результатов: строк 10, а не 25
Смирнов Олег Ильич 9Б | не сдал
Ёжикова Дарья Павловна 10А | файл не читается: Ёжикова Д.П.txt — не файл результатов: пустой'
[[ $lines == "$expected" ]] || fail "the pupils without a file read:
$lines"
grep -q '^Учеников: 1, не сдали: 1, файл не читается: 2,' "$work/stdout" ||
    fail "the summary: $(cat "$work/stdout")"
report=$(pdftotext "$work/roster.pdf" - | tr -s ' \n' ' ')
[[ $report == *'не сдали: 1, файл не читается: 2'* ]] || fail "the report's heading: $report"
echo "passed: quiet cron runs, folders walked once, a NUL kept, unreadable files of the list"
