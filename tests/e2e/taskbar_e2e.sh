#!/usr/bin/env bash
# The quiz under a window manager with a task bar (openbox and tint2): one entry for the whole
# application while the test window is up beside the main window, the test window neither
# owned by the main window nor kept on top, and minimising the main window takes the test
# window with it, restoring brings both back.
#
# Usage: taskbar_e2e.sh PATH/TO/suvelar ARTIFACT_DIR
# Leaves the program's, the X server's and the desktop's output (and failure.png when a step
# fails) in ARTIFACT_DIR.
set -euo pipefail

# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"
e2e_begin "$2"
need Xvfb openbox tint2 xdotool xprop setxkbmap import
start_xvfb
start_desktop
russian_keyboard
start_app "$1"

# The windows that a task bar lists for the program, as tint2 picks them from the window
# manager's client list: the program's own (by process), neither asking to stay off the task
# bar nor belonging to another window. Their titles, sorted, each followed by "|".
task_bar_entries() {
    local list window
    list=$(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]\+' || true)
    for window in $list; do
        xprop -id "$window" _NET_WM_PID | grep -qx "_NET_WM_PID(CARDINAL) = $app_pid" || continue
        xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR && continue
        xprop -id "$window" WM_TRANSIENT_FOR | grep -q 'window id' && continue
        xdotool getwindowname "$window"
    done | sort | tr '\n' '|'
}

expect_one_entry() {
    local entries
    entries=$(task_bar_entries)
    [[ $entries == 'Сувелар 1.0|' ]] || fail "$1: the task bar lists \"$entries\""
}

# Waits until the window manager shows window $1 in state $2 (WM_STATE: Normal or Iconic).
wait_state() {
    local deadline=$((SECONDS + WAIT))
    until xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: $2"; do
        ((SECONDS < deadline)) || fail "window $1 is not $2: $(xprop -id "$1" WM_STATE)"
        sleep 0.1
    done
}

main=$(wait_window 'Сувелар 1.0')
focus "$main"
keys alt Return # "Регистрация"
register Ёлкина Алёна Сергеевна 10Б
expect_one_entry "after registration"

# "Выбор теста" → "Тест 1" by keys: Alt to the menu bar, Right, Return, and Return once more.
focus "$main"
keys alt Right Return
wait_popup "$main" '"Выбор теста"' >/dev/null
keys Return
test_window=$(wait_window 'Тест 1')
wait_state "$test_window" Normal
expect_one_entry "with the test window up"
xprop -id "$test_window" WM_TRANSIENT_FOR | grep -q 'window id' &&
    fail "the test window belongs to another window: $(xprop -id "$test_window" WM_TRANSIENT_FOR)"
xprop -id "$test_window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE &&
    fail "the test window is kept on top: $(xprop -id "$test_window" _NET_WM_STATE)"

# "Тест 1" once more with the test window up changes nothing: the main window keeps the
# keyboard and stays above it.
# Of the two windows $1 and $2 (decimal ids), the one higher in the window manager's stack.
upper_of() {
    local window top=
    for window in $(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]\+'); do
        ((window == $1 || window == $2)) && top=$((window))
    done
    echo "$top"
}
choose_test() {
    focus "$main"
    keys alt Right Return
    wait_popup "$main $test_window" '"Выбор теста"' >/dev/null
    keys Return
}
window_pos() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: \([0-9-]*,[0-9-]*\).*/\1/p'; }
xdotool windowactivate --sync "$main"
choose_test
# The popup has gone once the menu's choice ran; give the window manager a deadline to act.
deadline=$((SECONDS + 2))
while ((SECONDS < deadline)); do
    [[ $(xdotool getactivewindow) == "$main" ]] || fail "\"Тест 1\" on the open test window took the keyboard"
    sleep 0.1
done
(($(upper_of "$main" "$test_window") == main)) ||
    fail "\"Тест 1\" on the open test window raised it above the main window"

# Moved partly off the screen and closed, the test window comes back where it was left.
xdotool windowmove --sync "$test_window" 700 300
moved=$(window_pos "$test_window")
close_window "$test_window"
wait_hidden 'Тест 1'
choose_test
test_window=$(wait_window 'Тест 1')
wait_state "$test_window" Normal
[[ $(window_pos "$test_window") == "$moved" ]] ||
    fail "the test window came back at $(window_pos "$test_window"), left at $moved"

# Minimised by the window manager, as a click on its entry or title bar button would.
xdotool windowminimize "$main"
wait_state "$main" Iconic
wait_hidden 'Тест 1'
expect_alive "after minimising"
# Activated again from the task bar: both come back, still one entry.
xdotool windowactivate "$main"
wait_state "$main" Normal
test_window=$(wait_window 'Тест 1')
wait_state "$test_window" Normal
expect_one_entry "after restoring"

quit_by_close_box "$main"
echo "passed: one task bar entry with both windows up; minimised and restored together"
