#!/usr/bin/env bash
# The whole quiz without a mouse, on a real X server: the menu by Alt and arrows, the prompts
# by typing with Return or Esc, the questions by Y and N in the Russian layout, the option
# buttons by arrows and Space, "Закончить тест" and "Сохранить результаты" by Tab and Space,
# the save dialog by typing a path. The saved file must hold exactly the answers given.
#
# Usage: keyboard_e2e.sh PATH/TO/suvelar ARTIFACT_DIR
# Leaves the program's and the X server's output (and failure.png when a step fails) in
# ARTIFACT_DIR.
set -euo pipefail

app=$1
out=$2
mkdir -p "$out"
rm -f "$out/failure.png"

work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
mkdir "$work/home" "$work/saved"
# Nothing that runs here may touch the real home.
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
    if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if ((rc != 0)) && [[ -s $out/suvelar.log ]]; then
        echo "--- suvelar output:" >&2
        cat "$out/suvelar.log" >&2
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in Xvfb xdotool setxkbmap import iconv; do
    command -v "$tool" >/dev/null || fail "$tool is missing; ./setup --tests installs it"
done

# --- The X server, on a display of its own choosing so that parallel runs never meet. ---
# -noreset: the keyboard layout set below must outlive the client that set it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 30))
until grep -qx '[0-9]\+' "$work/display"; do
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
    ((SECONDS < deadline)) || fail "Xvfb did not report its display"
    sleep 0.1
done
export DISPLAY=:$(tr -d '\n' <"$work/display")
# Without a Russian group xdotool has no key for a Cyrillic letter and drops it.
setxkbmap -layout us,ru

# Qt's own options change nothing: the program reads no argument. (The waits below are by the
# window's own title, at its own place.)
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb \
    "$app" -qwindowtitle X -qwindowgeometry 400x300+10+10 >"$out/suvelar.log" 2>&1 &
app_pid=$!

# --- Helpers. Every wait has a deadline; keys go only to a window that has been seen. ---

alive() { kill -0 "$app_pid" 2>/dev/null; }

# Prints the id of the visible window whose whole title is $1 (a regular expression).
wait_window() {
    local title=$1 deadline=$((SECONDS + 30)) ids
    while :; do
        ids=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true)
        if [[ -n $ids ]]; then
            head -n1 <<<"$ids"
            return
        fi
        alive || fail "suvelar ended while waiting for the window \"$title\""
        ((SECONDS < deadline)) || fail "no window \"$title\" within 30 s"
        sleep 0.1
    done
}

wait_hidden() {
    local title=$1 deadline=$((SECONDS + 30))
    while xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        alive || fail "suvelar ended while waiting for \"$title\" to go"
        ((SECONDS < deadline)) || fail "the window \"$title\" is still shown after 30 s"
        sleep 0.1
    done
}

# No window manager runs, so the keyboard goes only where it is put: each window that a
# window manager would make active is given the keyboard here.
focus() {
    local tries
    for tries in 1 2 3; do
        timeout 10 xdotool windowfocus --sync "$1" && return
        sleep 0.2
    done
    fail "could not focus window $1"
}

keys() { xdotool key --delay 40 "$@"; }

# Presses the key that carries a Latin letter while the Russian layout is active: with ru as
# the first group xdotool finds the Cyrillic letter ($1) on that key, and switches nothing.
russian_key() {
    setxkbmap -layout ru,us
    keys "$1"
    setxkbmap -layout us,ru
}

type_text() { xdotool type --delay 25 -- "$1"; }

# Answers the prompt of registration step $1 with the text $2 and Return, or with Esc when
# no text is given.
answer_prompt() {
    local title="Регистрация: $1 шаг из 4" window
    window=$(wait_window "$title")
    focus "$window"
    if (($# > 1)); then
        type_text "$2"
        keys Return
    else
        type_text "Х"
        keys Escape
    fi
    wait_hidden "$title"
}

# Alt gives the menu bar the keyboard; Right moves to "Выбор теста", Return opens it, and
# Return once it is open chooses "Тест 1", its only entry.
open_test() {
    local deadline=$((SECONDS + 30)) popup
    focus "$main"
    keys alt Right Return
    # The drop-down is a nameless window of the program's own class.
    while :; do
        popup=$(xdotool search --onlyvisible --class "^${app##*/}\$" 2>/dev/null |
            grep -vx "$main" | head -n1 || true)
        [[ -z $popup ]] || break
        ((SECONDS < deadline)) || fail "the drop-down of \"Выбор теста\" did not open"
        sleep 0.1
    done
    keys Return
    test_window=$(wait_window 'Тест 1')
    focus "$test_window"
}

shown_windows() {
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sort | tr '\n' '|'
}

# The pupil.
surname=Ёлкина first_name=Алёна patronymic=Сергеевна class=10Б

# Question k's key, and the option this pupil chooses: a mix of right and wrong, every
# option position used.
key=(- 3 1 1 2 2 4 1 3 1 3 3 2 4 4 2 4 1 3)
chosen=(- 3 2 1 2 4 4 1 4 2 3 3 1 4 2 2 4 3 3)

# --- A registration given up: Esc at every prompt and N at the question that follows. ---
main=$(wait_window 'Сувелар 1.0')
eval "$(xdotool getwindowgeometry --shell "$main")"
((X == 236 && Y == 324)) || fail "the main window stands at $X,$Y: an argument moved it"
focus "$main"
keys alt Return # "Регистрация", the menu bar's first entry, is an action itself
for step in 1 2 3 4; do
    answer_prompt "$step"
done
question=$(wait_window Information)
focus "$question"
russian_key Cyrillic_te # N, no Alt: No
wait_hidden Information

# --- The registration that counts. ---
focus "$main"
keys alt Return
answer_prompt 1 "$surname"
answer_prompt 2 "$first_name"
answer_prompt 3 "$patronymic"
answer_prompt 4 "$class"
question=$(wait_window Information)
focus "$question"
russian_key Cyrillic_en # Y, no Alt: Yes
warning=$(wait_window Warning)
focus "$warning"
keys Return
wait_hidden Warning

# --- The questions: the first option has the keyboard when the window comes up; Down to the
# chosen one, Space. Each answer leaves the keyboard on the next question's first option. ---
answer() {
    local k=$1 o=${chosen[$1]} moves=()
    alive || fail "suvelar ended before question $k"
    for ((i = 1; i < o; i++)); do moves+=(Down); done
    keys "${moves[@]}" space
}

open_test
for k in $(seq 1 9); do answer "$k"; done

# --- Half way, "Закончить тест" by Tab and Space shows the grid; the test then goes on from
# where it was, and Shift+Tab leads from "Закончить тест" back to the options. ---
keys Tab space
wait_hidden 'Тест 1'
[[ $(shown_windows) == 'Сувелар 1.0|' ]] ||
    fail "after \"Закончить тест\" expected only the main window, saw: $(shown_windows)"
open_test
keys shift+Tab
for k in $(seq 10 18); do answer "$k"; done

# --- The last answer ends the test: the grid replaces the test window. ---
wait_hidden 'Тест 1'
[[ $(shown_windows) == 'Сувелар 1.0|' ]] ||
    fail "after the last answer expected only the main window, saw: $(shown_windows)"

correct=0
for k in $(seq 1 18); do
    if ((chosen[k] == key[k])); then correct=$((correct + 1)); fi
done
percent=$(((correct * 100 + 9) / 18)) # nearest; no count lands on a half

# --- Saving: Tab to "Сохранить результаты", Space, a path typed over the proposed name. A
# menu used by keys leaves the keyboard with the menu bar (Qt's way); the first Tab from there
# is the button, the first of the grid's Tab order. ---
focus "$main"
keys Tab space
dialog=$(wait_window 'Сохранить как\.\.\.')
focus "$dialog"
saved=$work/saved/Результат.txt
keys ctrl+a
type_text "$saved"
keys Return
wait_hidden 'Сохранить как\.\.\.'

dashes=" $(printf -- '-%.0s' $(seq 47))"
{
    printf '%s\r\n' "$surname $first_name $patronymic $class класс" "" "$dashes" \
        "|  № вопроса  |  Ваш ответ  |  Правильный ответ |" "$dashes"
    for k in $(seq 1 18); do
        pad='     '
        ((k < 10)) || pad='    '
        printf '%s\r\n' "|      А$k$pad|      ${chosen[k]}      |         ${key[k]}         |"
    done
    printf '%s\r\n' "$dashes" " Процент выполнения $percent%"
} | iconv -f UTF-8 -t CP1251 >"$work/expected.txt"

# The file takes its name only once it is complete.
deadline=$((SECONDS + 30))
until [[ -f $saved ]]; do
    alive || fail "suvelar ended while saving"
    ((SECONDS < deadline)) || fail "no results file at $saved within 30 s"
    sleep 0.1
done
# Shown as UTF-8 with every CR made visible, so that a wrong line end shows too.
readable() { iconv -c -f CP1251 -t UTF-8 "$1" | sed 's/\r$/\\r/'; }
if ! cmp "$work/expected.txt" "$saved"; then
    diff -u --label expected <(readable "$work/expected.txt") --label saved \
        <(readable "$saved") >&2 || true
    fail "the results file differs from what the keys gave"
fi
alive || fail "suvelar ended after saving"
echo "passed: all 18 by keys, $correct right, $percent%, results file matched"
