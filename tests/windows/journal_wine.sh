#!/usr/bin/env bash
# The Windows build of the journal under Wine against the Linux build, on one class: the same
# files (a pupil with three attempts, a late file, a name a spreadsheet takes for a formula, a
# class list with a missing pupil) in a folder with a Cyrillic name, the same command line. The
# CSV must be the same bytes, the workbook the same sheets and cell values (openpyxl), the
# report the same pages with the same words (pdftotext).
#
# Usage: journal_wine.sh FOLDER_WITH_suvelar-journal.exe PATH/TO/linux/suvelar-journal ARTIFACT_DIR
# (the folder as installed: Qt's DLLs beside the program)
set -euo pipefail

# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
windows_journal=$(realpath "$1")/suvelar-journal.exe
linux_journal=$(realpath "$2")
golden=$(cd "$(dirname "$0")/../golden" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
e2e_begin "$3"
out=$(realpath "$out") # the runs below start from the class's drive
need wine wineserver pdftotext pdfinfo iconv /usr/bin/python3
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
# Wine takes the Unix names of files in the locale's encoding: a Russian desktop's locale. The
# file times are shown in local time, the same zone for both builds.
locale -a | grep -qix 'ru_RU\.utf-\?8' || fail "no ru_RU.UTF-8 locale; ./setup --tests makes it"
export LC_ALL=ru_RU.UTF-8 TZ=UTC
timeout 120 wineboot -i >/dev/null 2>&1 || fail "Wine could not make its prefix"
timeout "$WAIT" wineserver -w || true

# The class inside the prefix's drive, so that Windows paths reach it as C:\...
drive=$WINEPREFIX/drive_c
class=$drive/'Журнал 10А'
mkdir -p "$class/Подгруппа"
with_header ended_before_any_answer.txt 'Иванов Иван Иванович 10А' ivanov-1.txt '2026-12-16 10:05'
with_header all_answered.txt 'ИВАНОВ  иван Иванович 10A' 'Иванов 2.txt' '2026-12-16 10:20'
with_header no_names.txt 'иванов Иван Иванович 10а' Подгруппа/ivanov-3.txt '2026-12-16 10:40'
with_header all_answered.txt '=HYPERLINK("http://x";"a,b") Ян  10А' formula.txt '2026-12-16 10:30'
with_header all_answered.txt 'Петров Пётр Петрович 10А' Петров.txt '2026-12-16 10:50'
printf 'not a results file\r\n' >"$class/readme.txt"
printf 'Иванов Иван Иванович\t10А\r\nПетров Пётр Петрович;10А\r\nЁжикова Дарья Сергеевна;10А\r\n' |
  iconv -f utf-8 -t cp1251 >"$drive/список.txt"

# run_journal NAME CLASS LIST OUTPUTS [WRAPPER...]: the same command line for both builds, the
# outputs named OUTPUTS.csv, .xlsx and .pdf.
run_journal() {
  local name=$1 folder=$2 list=$3 to=$4
  shift 4
  "$@" "$program" --roster "$list" --until '2026-12-16 10:45' --marks 90,70,25 \
    --csv "$to.csv" --xlsx "$to.xlsx" --pdf "$to.pdf" "$folder" \
    >"$out/$name.out" 2>&1 || fail "the $name journal failed: $(cat "$out/$name.out")"
}
mkdir -p "$drive/out"
rm -f "$out"/linux.* "$drive"/out/*
program=$linux_journal
# The folder named from where it stands, as a teacher types it: the files' column holds the
# paths as given, the same on both systems.
cd "$drive"
run_journal linux 'Журнал 10А' "$drive/список.txt" "$out/linux"
program=$windows_journal
run_journal windows 'Журнал 10А' 'C:\список.txt' 'C:\out\windows' timeout 120 wine
for kind in csv xlsx pdf; do
  [[ -s $drive/out/windows.$kind ]] || fail "the Windows journal wrote no .$kind"
  cp "$drive/out/windows.$kind" "$out/"
done

# Each system names the class's folder its own way; the rest of what they said is the same.
said() { tr -d '\r' <"$1" | sed -e 's|\\|/|g' -e "s|$class|КЛАСС|g" -e 's|C:/Журнал 10А|КЛАСС|g'; }
diff <(said "$out/linux.out") <(said "$out/windows.out") >"$out/said.diff" ||
  fail "the two journals said different things: $(cat "$out/said.diff")"

# The CSV, byte for byte.
cmp -s "$out/linux.csv" "$out/windows.csv" ||
  fail "the CSVs differ: $(diff "$out/linux.csv" "$out/windows.csv" | head -20)"

/usr/bin/python3 "$here/same_workbook.py" "$out/linux.xlsx" "$out/windows.xlsx" ||
  fail "the workbooks' values differ"

# The report: as many pages, each with the same words in the same order. Where the words
# stand may move by a fraction of a letter: Windows' font rasteriser measures them.
for system in linux windows; do
  pdfinfo "$out/$system.pdf" | grep '^Pages:' >"$out/$system.pdf.txt"
  pdftotext "$out/$system.pdf" - | tr -s ' \n' '\n' >>"$out/$system.pdf.txt"
done
diff "$out/linux.pdf.txt" "$out/windows.pdf.txt" >"$out/pdf.diff" ||
  fail "the reports differ: $(head -20 "$out/pdf.diff")"
echo "journal under Wine: CSV bytes, workbook values and the report's words as the Linux build's"
