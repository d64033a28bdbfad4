#!/usr/bin/env bash
# A teacher's road through the journal on a real X server: the program started on a folder of
# a class's results files (the quiz's own, one of them edited, and a stray file), the table
# and the chart saved through their buttons and dialogs, and what they hold checked.
#
# Usage: journal_e2e.sh PATH/TO/suvelar-journal ARTIFACT_DIR
# Leaves journal.png (the window), the saved table and chart, the program's and the X server's
# output (and failure.png when a step fails) in ARTIFACT_DIR.
set -euo pipefail

golden=$(cd "$(dirname "$0")/../golden" && pwd)
# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
e2e_begin "$2"
rm -f "$out"/journal.png "$out"/table.csv "$out"/chart.png
need Xvfb xdotool setxkbmap import identify convert
mkdir -p "$work/class/10A" "$work/export"

# --- The class: files the quiz wrote; a later copy with its percentage raised by hand. ---
cp "$golden"/*.txt "$work/class/10A/"
sed 's/ 72%\r$/ 100%\r/' "$golden/all_answered.txt" >"$work/class/10A/edited.txt"
cmp -s "$golden/all_answered.txt" "$work/class/10A/edited.txt" && fail "the edit did not apply"
# Two attempts of one pupil, equally good: the later counts.
touch -d '2026-12-16 10:00' "$work/class/10A/all_answered.txt"
touch -d '2026-12-16 10:10' "$work/class/10A/edited.txt"
printf 'not a results file\r\n' >"$work/class/notes.txt"

start_xvfb
russian_keyboard
start_session_bus
start_app "$1" -- "$work/class"

wait_file() {
    local deadline=$((SECONDS + WAIT))
    until [[ -s $1 ]]; do
        expect_alive "before writing $1"
        ((SECONDS < deadline)) || fail "$1 not written within $WAIT s"
        sleep 0.1
    done
}

# Clicks the button $1 and saves to $3 in the dialog titled $2.
save_through() {
    local button=$1 title=$2 path=$3 dialog
    click_control 'push button' "$button"
    dialog=$(wait_window "$title")
    focus "$dialog"
    keys ctrl+a
    type_text "$path"
    keys Return
    wait_file "$path"
}

main=$(wait_window 'Журнал результатов')
focus "$main"
import -window "$main" "$out/journal.png"

# The files load in the background: until the table holds all four pupils, save it again.
deadline=$((SECONDS + 30))
save_through 'Сохранить таблицу…' 'Сохранить таблицу' "$work/export/table.csv"
until (($(grep -c $'\r$' "$work/export/table.csv") >= 5)); do
    ((SECONDS < deadline)) || fail "the table still lacks rows after 30 s"
    focus "$main"
    rm "$work/export/table.csv"
    save_through 'Сохранить таблицу…' 'Сохранить таблицу' "$work/export/table.csv"
done
focus "$main"
save_through 'Сохранить диаграмму…' 'Сохранить диаграмму' "$work/export/chart.png"
cp "$work/export/table.csv" "$work/export/chart.png" "$out/"

# --- The table: every pupil once, class by class (9Б, 10А, 11 «Б», the nameless file without a
# class last), the edited copy counted and flagged. ---
csv=$out/table.csv
[[ $(head -c3 "$csv" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "the CSV has no byte-order mark"
(($(grep -c $'\r$' "$csv") == 5)) || fail "expected a header and 4 rows ended by CR LF"
rows=$(tail -n +2 "$csv" | tr -d '\r' | cut -d, -f1 | sed "s|^$work/class/||")
expected='10A/ended_before_any_answer.txt
10A/edited.txt
10A/edited_boxes.txt
10A/no_names.txt'
[[ $rows == "$expected" ]] || fail "the table's files, in order: $rows"
grep -q '^[^,]*edited\.txt,.*,13,72,100,процент в файле 100\, по ответам 72,.*,4,2,2026-12-16 10:10:00$' \
    <(tr -d '"\r' <"$csv") ||
    fail "the edited copy is not flagged: $(grep edited.txt "$csv")"
grep -q 'notes.txt' "$csv" && fail "the stray file is in the table"

# --- The chart: its size, and the hardest question's bar in red. ---
[[ $(identify -format '%wx%h' "$out/chart.png") == 960x420 ]] || fail "the chart is not 960x420"
# (Read whole first: grep -q leaving early would fail the pipe.)
colours=$(convert "$out/chart.png" -format %c histogram:info:-)
grep -q '#C8322D' <<<"$colours" || fail "no bar is marked as the hardest"
echo "passed: the class's table and chart saved from the window"
