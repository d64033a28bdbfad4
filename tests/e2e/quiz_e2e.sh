#!/usr/bin/env bash
# A pupil's whole road through the quiz on a real X server: registration, all 18 questions
# answered by mouse, the results grid, saving, and closing the program.
#
# Usage: quiz_e2e.sh PATH/TO/suvelar ARTIFACT_DIR
# Leaves results-grid.png, the program's and the X server's output (and failure.png when a
# step fails) in ARTIFACT_DIR.
set -euo pipefail

# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"
e2e_begin "$2"
rm -f "$out/results-grid.png"
mkdir "$work/saved"
need Xvfb xdotool setxkbmap import iconv /usr/bin/python3
start_xvfb
russian_keyboard
start_app "$1"

# --- Where things stand on the screen. With no window manager a window's client area
# starts at its stored outer top-left corner. ---
main_x=236 main_y=324        # main window; its 20-pixel menu bar comes first
grid_y=$((main_y + 20))      # main window's client area
test_x=221 test_y=188        # test window's client area

# The pupil.
surname=Ёлкина first_name=Алёна patronymic=Сергеевна class=10Б

# Question k: top of its option button "1" (the others 32 pixels apart), its key, and the
# option this pupil chooses: twelve right, six wrong, every option position used.
button_top=(- 32 240 472 32 240 32 32 176 312 32 472 32 272 32 336 496 32 32)
key=(- 3 1 1 2 2 4 1 3 1 3 3 2 4 4 2 4 1 3)
chosen=(- 3 2 4 2 1 4 1 4 1 3 3 2 4 1 2 4 2 3)

# --- Registration. ---
main=$(wait_window 'Сувелар 1.0')
eval "$(xdotool getwindowgeometry --shell "$main")"
((X == main_x && Y == main_y)) || fail "the main window stands at $X,$Y, not at $main_x,$main_y"
focus "$main"
# Menu bar items are clicked at the middles of their captions as DejaVu Sans draws them.
click $((main_x + 47)) $((main_y + 10)) # "Регистрация"
register "$surname" "$first_name" "$patronymic" "$class"

# --- "Выбор теста" → "Тест 1". The drop-down is a nameless window of the program's own
# class; click the middle of its only item. ---
click $((main_x + 134)) $((main_y + 10)) # "Выбор теста"
popup=$(wait_popup "$main" '"Выбор теста"')
eval "$(xdotool getwindowgeometry --shell "$popup")"
click $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) # "Тест 1", its only item
test_window=$(wait_window 'Тест 1')
eval "$(xdotool getwindowgeometry --shell "$test_window")"
((X == test_x && Y == test_y)) || fail "the test window stands at $X,$Y, not at $test_x,$test_y"

# --- The 18 questions, each by a click on the middle of the chosen option button. ---
correct=0
for k in $(seq 1 18); do
    expect_alive "before question $k"
    o=${chosen[k]}
    click $((test_x + 744 + 16)) $((test_y + button_top[k] + 32 * (o - 1) + 16))
    if ((o == key[k])); then correct=$((correct + 1)); fi
done
percent=$(((correct * 100 + 9) / 18)) # nearest; no count lands on a half

# --- The results grid replaces the test window. ---
wait_hidden 'Тест 1'
# The first answer box, the last one and the percentage box: white once the grid is shown.
boxes=("$((main_x + 136 + 35)) $((grid_y + 64 + 10))"
       "$((main_x + 688 + 35)) $((grid_y + 256 + 10))"
       "$((main_x + 496 + 90)) $((grid_y + 296 + 10))")
deadline=$((SECONDS + 30))
for box in "${boxes[@]}"; do
    # shellcheck disable=SC2086
    until [[ $(pixel $box) == '#FFFFFF' ]]; do
        ((SECONDS < deadline)) || fail "no answer box of the results grid at $box"
        sleep 0.1
    done
done
import -window root "$out/results-grid.png"
shown=$(shown_windows)
[[ $shown == 'Сувелар 1.0|' ]] || fail "expected only the main window on the screen, saw: $shown"

# --- Saving. ---
click $((main_x + 648 + 92)) $((grid_y + 288 + 20)) # "Сохранить результаты"
saved=$work/saved/Результат.txt
save_results "$saved" "the results file differs from what the pupil's answers give" \
    "$surname" "$first_name" "$patronymic" "$class" "$percent" chosen key

# --- Closing the main window by its close box ends the program with code 0. ---
quit_by_close_box "$main"
# The quiz keeps no settings: the file dialog's history and the like go nowhere.
kept=$(find "$HOME" -path "$HOME/.cache" -prune -o -type f -print)
[[ -z $kept ]] || fail "the quiz left in the home: $kept"
echo "passed: $correct of 18 right, $percent%, results file matched; grid in $out/results-grid.png"
