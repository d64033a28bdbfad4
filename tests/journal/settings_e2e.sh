#!/usr/bin/env bash
# The window's mark thresholds kept between runs, on a real X server: set by keys, the program
# closed by its close box and started again with the same home; the thresholds come back and
# give the marks of the table saved from the second run. Thresholds out of order are not kept,
# $XDG_CONFIG_HOME is honoured, and a settings folder that cannot be made is no harm.
#
# Usage: settings_e2e.sh PATH/TO/suvelar-journal ARTIFACT_DIR
# Leaves the settings file of the first run and the table of the second in ARTIFACT_DIR.
set -euo pipefail

golden=$(cd "$(dirname "$0")/../golden" && pwd)
# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
e2e_begin "$2"
need Xvfb xdotool
mkdir -p "$work/class" "$work/export"
# 89 %, 72 %, 28 % and 0 %: the defaults (90, 70, 50) give 4, 4, 2, 2.
cp "$golden"/*.txt "$work/class/"
ini=$HOME/.config/suvelar/suvelar-journal.ini

# Keys at a person's pace.
press() { xdotool key --delay 110 "$@"; }
typed() { xdotool type --delay 110 -- "$1"; }

# Threshold $1 (5, 4 or 3, the key of its label) typed anew as $2.
threshold() {
    press "alt+$1" ctrl+a
    typed "$2"
}

# The thresholds stored in file $1, as "5,4,3"; empty without a file.
stored() {
    [[ -f $1 ]] || return 0
    sed -n 's/^thresholds="\{0,1\}\([0-9,]*\)"\{0,1\}\r\{0,1\}$/\1/p' "$1"
}

wait_stored() {
    local deadline=$((SECONDS + WAIT))
    until [[ $(stored "$1") == "$2" ]]; do
        expect_alive "before storing $2"
        ((SECONDS < deadline)) || fail "$1 holds '$(stored "$1")', not $2, after $WAIT s"
        sleep 0.1
    done
}

start_window() {
    start_app "$1" "${@:2}" -- "$work/class"
    main=$(wait_window 'Журнал результатов')
    focus "$main"
}

start_xvfb
start_session_bus

# --- First run: nothing stored yet; each threshold typed, the lowest first so that each
# step stays in order. A "2" typed last for 5 is out of order: shown red, not kept. ---
start_window "$1"
[[ ! -e $ini ]] || fail "a settings file before any threshold was set"
threshold 3 1
threshold 4 28
threshold 5 72
wait_stored "$ini" 72,28,1
cp "$ini" "$out/"
threshold 5 2
quit_by_close_box "$main"
[[ $(stored "$ini") == 72,28,1 ]] || fail "thresholds out of order were kept: $(cat "$ini")"

# --- Second run, the same home: the marks follow the thresholds kept. ---
start_window "$1"
click_control 'push button' 'Сохранить таблицу…'
dialog=$(wait_window 'Сохранить таблицу')
focus "$dialog"
press ctrl+a
typed "$work/export/table.csv"
press Return
deadline=$((SECONDS + WAIT))
until [[ -s $work/export/table.csv ]] && (($(grep -c $'\r$' "$work/export/table.csv") >= 5)); do
    expect_alive "before saving the table"
    ((SECONDS < deadline)) || fail "no table of four pupils saved within $WAIT s"
    sleep 0.1
done
quit_by_close_box "$main"
cp "$work/export/table.csv" "$out/"
# Процент and Оценка of each pupil (no remarks hold a comma in these files).
marks=$(tail -n +2 "$work/export/table.csv" | tr -d '"\r' |
    awk -F, '{ print $5 ":" $(NF - 2) }' | sort -t: -k1,1n | tr '\n' ' ')
[[ $marks == '0:2 28:4 72:5 89:5 ' ]] || fail "marks by 72,28,1 expected, got: $marks"
[[ $(stored "$ini") == 72,28,1 ]] || fail "the second run changed the settings: $(cat "$ini")"
# Nothing else is kept: the file dialog's history goes nowhere.
kept=$(cd "$HOME/.config" && find . -type f)
[[ $kept == ./suvelar/suvelar-journal.ini ]] || fail "the configuration folder holds: $kept"

# --- $XDG_CONFIG_HOME, as Qt reads it. ---
mkdir "$work/xdg"
start_window "$1" XDG_CONFIG_HOME="$work/xdg"
threshold 3 9
wait_stored "$work/xdg/suvelar/suvelar-journal.ini" 90,70,9
quit_by_close_box "$main"
[[ $(stored "$ini") == 72,28,1 ]] || fail "the home's settings changed: $(cat "$ini")"

# --- A configuration folder that is a file: the thresholds still work for this run. ---
echo 'not a folder' >"$work/blocked"
start_window "$1" XDG_CONFIG_HOME="$work/blocked"
threshold 3 9
threshold 4 60
expect_alive "when the settings could not be written"
quit_by_close_box "$main"
[[ $(cat "$work/blocked") == 'not a folder' ]] || fail "the file in the folder's place changed"
echo "passed: thresholds kept between runs in $ini, and only there"
