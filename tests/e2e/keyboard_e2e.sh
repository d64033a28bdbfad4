#!/usr/bin/env bash
# The whole quiz without a mouse, on a real X server: the menu by Alt and arrows, the prompts
# by typing with Return or Esc, the questions by the keys of Y and N with Russian as the only
# layout, the option buttons by arrows and Space, "Закончить тест" and "Сохранить результаты"
# by Tab and Return, keypad Enter or Space, the save dialog by typing a path, and given up by
# one Esc after a folder's path and Return. The saved file must hold exactly the answers given.
#
# Usage: keyboard_e2e.sh PATH/TO/suvelar ARTIFACT_DIR
# Leaves the program's and the X server's output (and failure.png when a step fails) in
# ARTIFACT_DIR.
set -euo pipefail

# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"
e2e_begin "$2"
mkdir "$work/saved"
need Xvfb xdotool setxkbmap import iconv
start_xvfb
russian_keyboard
# Qt's own options change nothing: the program reads no argument. (The waits below are by the
# window's own title, at its own place.)
start_app "$1" -- -qwindowtitle X -qwindowgeometry 400x300+10+10

# Presses keys ($1, Cyrillic letters) with Russian as the only layout, as on a desktop that
# has no other: no group carries a Latin letter, only the key's place tells which it is.
russian_key() {
    setxkbmap -layout ru
    keys "$1"
    setxkbmap -layout us,ru
}

# Alt gives the menu bar the keyboard; Right moves to "Выбор теста", Return opens it, and
# Return once it is open chooses "Тест 1", its only entry.
open_test() {
    focus "$main"
    keys alt Right Return
    wait_popup "$main" '"Выбор теста"' >/dev/null
    keys Return
    test_window=$(wait_window 'Тест 1')
    focus "$test_window"
}

# The pupil.
surname=Ёлкина first_name=Алёна patronymic=Сергеевна class=10Б
pupil=("$surname" "$first_name" "$patronymic" "$class")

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
for step in 1 2 3 4; do
    answer_prompt "$step" "${pupil[step - 1]}"
done
question=$(wait_window Information)
focus "$question"
russian_key alt+Cyrillic_en # Alt+Y: Yes
press_in Warning Return

# --- The questions: the first option has the keyboard when the window comes up; Down to the
# chosen one, Space. Each answer leaves the keyboard on the next question's first option. ---
answer() {
    local k=$1 o=${chosen[$1]} moves=()
    expect_alive "before question $k"
    for ((i = 1; i < o; i++)); do moves+=(Down); done
    keys "${moves[@]}" space
}

open_test
for k in $(seq 1 9); do answer "$k"; done

# --- Half way, "Закончить тест" by Tab and Return shows the grid; the test then goes on from
# where it was, the keyboard back on the question's first option. ---
keys Tab Return
wait_hidden 'Тест 1'
[[ $(shown_windows) == 'Сувелар 1.0|' ]] ||
    fail "after \"Закончить тест\" expected only the main window, saw: $(shown_windows)"
open_test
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

# --- Saving: Tab to "Сохранить результаты", keypad Enter. The end of the test left the
# keyboard on the percentage, the last of the grid's Tab order; the first Tab from there goes
# round to the button, the first. A folder's path and Return take the dialog there and leave
# the name box's list of completions open; the first Esc still gives up. ---
focus "$main"
keys Tab KP_Enter
dialog=$(wait_window 'Сохранить как\.\.\.')
focus "$dialog"
keys ctrl+a
type_text "$work/"
keys Return
wait_popup "$main $dialog" "the name box's completions" >/dev/null
keys Escape
wait_hidden 'Сохранить как\.\.\.'
[[ -z $(ls -A "$work/saved") ]] || fail "the dialog given up left $(ls -A "$work/saved")"

# Space on the button, which kept the keyboard, opens it again; a path typed over the name.
focus "$main"
keys space
saved=$work/saved/Результат.txt
save_results "$saved" "the results file differs from what the keys gave" \
    "$surname" "$first_name" "$patronymic" "$class" "$percent" chosen key
expect_alive "after saving"
echo "passed: all 18 by keys, $correct right, $percent%, results file matched"
