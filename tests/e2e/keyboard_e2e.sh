#!/usr/bin/env bash
# The whole quiz without a mouse, on a real X server: the menu by Alt and arrows, the prompts
# by typing with Return or Esc, the option buttons by Tab, arrows and Space, "Закончить тест"
# and "Сохранить результаты" by Tab and Space, the save dialog by typing a path. The saved
# file must hold exactly the answers given.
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
start_app "$1"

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

# Question k's key, and the option this pupil chooses: a mix of right and wrong, every
# option position used.
key=(- 3 1 1 2 2 4 1 3 1 3 3 2 4 4 2 4 1 3)
chosen=(- 3 2 1 2 4 4 1 4 2 3 3 1 4 2 2 4 3 3)

# --- A registration given up: Esc at every prompt and at the question that follows. ---
main=$(wait_window 'Сувелар 1.0')
focus "$main"
keys alt Return # "Регистрация", the menu bar's first entry, is an action itself
for step in 1 2 3 4; do
    answer_prompt "$step"
done
press_in Information Escape # No

# --- The registration that counts. ---
focus "$main"
keys alt Return
register "$surname" "$first_name" "$patronymic" "$class"

# --- The questions: Tab into the current options, Down to the chosen one, Space. Each answer
# leaves the keyboard on the next question's first option. ---
answer() {
    local k=$1 o=${chosen[$1]} moves=()
    expect_alive "before question $k"
    for ((i = 1; i < o; i++)); do moves+=(Down); done
    keys "${moves[@]}" space
}

open_test
keys Tab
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
# menu used by keys leaves the keyboard with the menu bar (Qt's way), so the first Tab stops
# at the area that scrolls the grid in a small window, the second at the button. ---
focus "$main"
keys Tab Tab space
saved=$work/saved/Результат.txt
save_as "$saved"
quiz_results_file "$surname" "$first_name" "$patronymic" "$class" "$percent" chosen key \
    >"$work/expected.txt"
expect_saved "$saved" "$work/expected.txt" \
    "the results file differs from what the keys gave"
expect_alive "after saving"
echo "passed: all 18 by keys, $correct right, $percent%, results file matched"
