#!/usr/bin/env bash
# The journal's outputs as they come off a printer, for a class of 30 and for 200 pupils in
# four classes (make_class.py): the PDF report page by page, as poppler reads and draws it
# (check_report.py), and the workbook's print layout as openpyxl reads it and as LibreOffice
# prints it.
#
# Usage: journal_print.sh PATH/TO/suvelar-journal ARTIFACT_DIR
# Leaves the reports, their grey renders and the workbooks with LibreOffice's PDF of the
# smaller one in ARTIFACT_DIR.
set -euo pipefail

journal=$1
golden=$(cd "$(dirname "$0")/../golden" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
e2e_begin "$2"
need soffice pdftotext pdftoppm pdfinfo /usr/bin/python3
rm -f "$out"/report-* "$out"/book-*
export XDG_RUNTIME_DIR=$work/runtime

# A class made by make_class.py and the journal's report and workbook of it, named NAME:
# class NAME PUPILS [LONG]
class() {
    local name=$1 pupils=$2
    shift 2
    /usr/bin/python3 "$here/make_class.py" "$golden/all_answered.txt" "$pupils" "$work/$name" \
        "$work/$name.list" "$work/$name.names" "$@"
    "$journal" --roster "$work/$name.list" --until '2026-12-16 10:45' \
        --pdf "$out/report-$name.pdf" --xlsx "$out/book-$name.xlsx" "$work/$name" \
        >"$out/journal-$name.out" 2>&1 || fail "the journal failed: $(cat "$out/journal-$name.out")"
}
class 30 30
class 200 200
# Row 7's name is 6,000 characters long: cut short, it leaves the page whole.
class long 30 7

# --- The report: 30 pupils of one class on the test's day; 200 in four classes over three
# days, each class under its one name ("11 Б" typed with a blank is 11Б). The hardest questions
# are 5 and 12. ---
/usr/bin/python3 "$here/check_report.py" "$out/report-30.pdf" "$work/30.names" \
    2 16.12.2026 7А -- 5 12 || fail "the report of 30 pupils, as printed"
/usr/bin/python3 "$here/check_report.py" "$out/report-200.pdf" "$work/200.names" \
    5-7 14.12.2026–16.12.2026 7А 7Б 9В 11Б -- 5 12 || fail "the report of 200 pupils, as printed"
/usr/bin/python3 "$here/check_report.py" "$out/report-long.pdf" "$work/long.names" \
    2 16.12.2026 7А -- 5 12 || fail "the report with a name of 6,000 characters, as printed"

# --- The workbook: its page setup as openpyxl reads it, then printed by LibreOffice. ---
for size in 30 200; do
    /usr/bin/python3 "$here/check_workbook_print.py" "$out/book-$size.xlsx" ||
        fail "the print layout of the workbook of $size pupils"
done
# 30 pupils: "Ученики" on one page across the paper, then "Вопросы" and "Классы" on a page
# each, upright.
timeout 180 soffice -env:UserInstallation="file://$work/calc-profile" --headless \
    --convert-to pdf --outdir "$out" "$out/book-30.xlsx" >"$out/soffice.log" 2>&1 ||
    fail "LibreOffice did not print the workbook: $(cat "$out/soffice.log")"
pdfinfo -f 1 -l 99 "$out/book-30.pdf" >"$out/book-30.pdfinfo"
sizes=$(sed -n 's/^Page *[0-9]* size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' "$out/book-30.pdfinfo" |
    awk '{ print ($1 > $2 ? "landscape" : "portrait") }' | paste -sd ' ')
[[ $sizes == 'landscape portrait portrait' ]] ||
    fail "LibreOffice printed the workbook of 30 pupils as: $sizes"
grep -q '^Page *1 size: *841\.[0-9]* x 595\.[0-9]* pts (A4)' "$out/book-30.pdfinfo" ||
    fail "the pupils' page is not A4: $(grep 'Page *1 size' "$out/book-30.pdfinfo")"

echo "passed: the report and the workbook as printed"
