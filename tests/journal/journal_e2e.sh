#!/usr/bin/env bash
# A teacher's road through the journal on a real X server: the program started on a folder of
# a class's results files (the quiz's own, one of them edited, and a stray file), the table
# and the chart saved through their buttons and dialogs, and what they hold checked.
#
# Usage: journal_e2e.sh PATH/TO/suvelar-journal ARTIFACT_DIR
# Leaves journal.png (the window), the saved table and chart, the program's and the X server's
# output (and failure.png when a step fails) in ARTIFACT_DIR.
set -euo pipefail

app=$1
out=$2
golden=$(cd "$(dirname "$0")/../golden" && pwd)
mkdir -p "$out"
rm -f "$out"/failure.png "$out"/journal.png "$out"/table.csv "$out"/chart.png

work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
mkdir -p "$work/home" "$work/class/10A" "$work/export"
export HOME=$work/home

xvfb_pid=
app_pid=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    local rc=$?
    trap - EXIT
    if ((rc != 0)) && [[ -n ${DISPLAY:-} ]] && [[ -n $xvfb_pid ]]; then
        import -window root "$out/failure.png" 2>/dev/null || true
    fi
    local pid
    for pid in "$app_pid" "$xvfb_pid"; do
        if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    if ((rc != 0)) && [[ -s $out/journal.log ]]; then
        echo "--- suvelar-journal output:" >&2
        cat "$out/journal.log" >&2
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in Xvfb xdotool setxkbmap import identify convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing; ./setup --tests installs it"
done

# --- The class: files the quiz wrote; one copy with its percentage raised by hand. ---
cp "$golden"/*.txt "$work/class/10A/"
sed 's/ 72%\r$/ 100%\r/' "$golden/all_answered.txt" >"$work/class/10A/edited.txt"
cmp -s "$golden/all_answered.txt" "$work/class/10A/edited.txt" && fail "the edit did not apply"
printf 'not a results file\r\n' >"$work/class/notes.txt"

# --- The X server, on a display of its own choosing so that parallel runs never meet. ---
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 30))
until grep -qx '[0-9]\+' "$work/display"; do
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
    ((SECONDS < deadline)) || fail "Xvfb did not report its display"
    sleep 0.1
done
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY
setxkbmap -layout us,ru

env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb \
    "$app" "$work/class" >"$out/journal.log" 2>&1 &
app_pid=$!

alive() { kill -0 "$app_pid" 2>/dev/null; }

# Prints the id of the visible window whose whole title is $1.
wait_window() {
    local title=$1 deadline=$((SECONDS + 30)) ids
    while :; do
        ids=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true)
        if [[ -n $ids ]]; then
            head -n1 <<<"$ids"
            return
        fi
        alive || fail "suvelar-journal ended while waiting for the window \"$title\""
        ((SECONDS < deadline)) || fail "no window \"$title\" within 30 s"
        sleep 0.1
    done
}

# No window manager runs, so keyboard focus goes only where it is put.
focus() {
    local _
    for _ in 1 2 3; do
        timeout 10 xdotool windowfocus --sync "$1" && return
        sleep 0.2
    done
    fail "could not focus window $1"
}

wait_file() {
    local deadline=$((SECONDS + 30))
    until [[ -s $1 ]]; do
        alive || fail "suvelar-journal ended before writing $1"
        ((SECONDS < deadline)) || fail "$1 not written within 30 s"
        sleep 0.1
    done
}

# Presses the button $1 Tabs after the focused one and saves to $3 in the dialog titled $2.
save_through() {
    local tabs=$1 title=$2 path=$3 dialog i
    for ((i = 0; i < tabs; i++)); do xdotool key Tab; done
    xdotool key space
    dialog=$(wait_window "$title")
    focus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 25 -- "$path"
    xdotool key Return
    wait_file "$path"
}

main=$(wait_window 'Журнал результатов')
focus "$main"
import -window "$main" "$out/journal.png"

# Focus starts on "Открыть папку…"; "Сохранить таблицу…" is two further on, then the chart's.
# The files load in the background: until the table holds all five, save it again.
deadline=$((SECONDS + 30))
save_through 2 'Сохранить таблицу' "$work/export/table.csv"
until (($(grep -c $'\r$' "$work/export/table.csv") >= 6)); do
    ((SECONDS < deadline)) || fail "the table still lacks rows after 30 s"
    focus "$main"
    rm "$work/export/table.csv"
    save_through 0 'Сохранить таблицу' "$work/export/table.csv"
done
focus "$main"
save_through 1 'Сохранить диаграмму' "$work/export/chart.png"
cp "$work/export/table.csv" "$work/export/chart.png" "$out/"

# --- The table: every pupil, ordered by name then file, the edited copy flagged. ---
csv=$out/table.csv
[[ $(head -c3 "$csv" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "the CSV has no byte-order mark"
(($(grep -c $'\r$' "$csv") == 6)) || fail "expected a header and 5 rows ended by CR LF"
rows=$(tail -n +2 "$csv" | tr -d '\r' | cut -d, -f1 | sed "s|^$work/class/||")
expected='10A/no_names.txt
10A/all_answered.txt
10A/edited.txt
10A/ended_before_any_answer.txt
10A/edited_boxes.txt'
[[ $rows == "$expected" ]] || fail "the table's files, in order: $rows"
grep -q '^[^,]*edited\.txt,.*,13,72,100,процент в файле 100\, по ответам 72' <(tr -d '"\r' <"$csv") ||
    fail "the edited copy is not flagged: $(grep edited.txt "$csv")"
grep -q 'notes.txt' "$csv" && fail "the stray file is in the table"

# --- The chart: its size, and the hardest question's bar in red. ---
[[ $(identify -format '%wx%h' "$out/chart.png") == 960x420 ]] || fail "the chart is not 960x420"
# (Read whole first: grep -q leaving early would fail the pipe.)
colours=$(convert "$out/chart.png" -format %c histogram:info:-)
grep -q '#C8322D' <<<"$colours" || fail "no bar is marked as the hardest"
echo "passed: the class's table and chart saved from the window"
