#!/usr/bin/env bash
# A pupil's whole road through the quiz on a real X server: registration, all 18 questions
# answered by mouse, the results grid, saving, and closing the program.
#
# Usage: quiz_e2e.sh PATH/TO/suvelar ARTIFACT_DIR
# Leaves results-grid.png, the program's and the X server's output (and failure.png when a
# step fails) in ARTIFACT_DIR.
set -euo pipefail

app=$1
out=$2
mkdir -p "$out"
rm -f "$out/failure.png" "$out/results-grid.png"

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

for tool in Xvfb xdotool setxkbmap import iconv /usr/bin/python3; do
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

env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb \
    "$app" >"$out/suvelar.log" 2>&1 &
app_pid=$!

# --- Helpers. Every wait has a deadline; every step acts only on a window it has seen. ---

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

# No window manager runs, so keyboard focus goes only where it is put.
focus() {
    local tries
    for tries in 1 2 3; do
        timeout 10 xdotool windowfocus --sync "$1" && return
        sleep 0.2
    done
    fail "could not focus window $1"
}

click() { xdotool mousemove --sync "$1" "$2" click 1; }

type_text() { xdotool type --delay 25 -- "$1"; }

# The colour of one screen pixel as #RRGGBB.
pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1
}

# Sends the close box's request (WM_DELETE_WINDOW), as a window manager would on a click.
close_window() {
    /usr/bin/python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = window
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
e.xclient.data[1] = 0  # CurrentTime
x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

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
answers=("$surname" "$first_name" "$patronymic" "$class")
for step in 1 2 3 4; do
    prompt=$(wait_window "Регистрация: $step шаг из 4")
    focus "$prompt"
    type_text "${answers[step - 1]}"
    xdotool key Return
    wait_hidden "Регистрация: $step шаг из 4"
done
info=$(wait_window Information)
focus "$info"
xdotool key Return # Yes
warning=$(wait_window Warning)
focus "$warning"
xdotool key Return
wait_hidden Warning

# --- "Выбор теста" → "Тест 1". The drop-down is a nameless window of the program's own
# class; click the middle of its only item. ---
click $((main_x + 134)) $((main_y + 10)) # "Выбор теста"
deadline=$((SECONDS + 30))
while :; do
    popup=$(xdotool search --onlyvisible --class "^${app##*/}\$" 2>/dev/null | grep -vx "$main" |
        head -n1 || true)
    [[ -z $popup ]] || break
    ((SECONDS < deadline)) || fail "the drop-down of \"Выбор теста\" did not open"
    sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$popup")"
click $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) # "Тест 1", its only item
test_window=$(wait_window 'Тест 1')
eval "$(xdotool getwindowgeometry --shell "$test_window")"
((X == test_x && Y == test_y)) || fail "the test window stands at $X,$Y, not at $test_x,$test_y"

# --- The 18 questions, each by a click on the middle of the chosen option button. ---
correct=0
for k in $(seq 1 18); do
    alive || fail "suvelar ended before question $k"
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
shown=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sort | tr '\n' '|')
[[ $shown == 'Сувелар 1.0|' ]] || fail "expected only the main window on the screen, saw: $shown"

# --- Saving. ---
click $((main_x + 648 + 92)) $((grid_y + 288 + 20)) # "Сохранить результаты"
dialog=$(wait_window 'Сохранить как\.\.\.')
focus "$dialog"
saved=$work/saved/Результат.txt
xdotool key ctrl+a
type_text "$saved"
xdotool key Return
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

expected_size=$(stat -c %s "$work/expected.txt")
deadline=$((SECONDS + 30))
until [[ -f $saved ]] && (($(stat -c %s "$saved") >= expected_size)); do
    alive || fail "suvelar ended while saving"
    ((SECONDS < deadline)) && sleep 0.1 || break
done
[[ -f $saved ]] || fail "no results file at $saved"
# Shown as UTF-8 with every CR made visible, so that a wrong line end shows too.
readable() { iconv -c -f CP1251 -t UTF-8 "$1" | sed 's/\r$/\\r/'; }
if ! cmp "$work/expected.txt" "$saved"; then
    diff -u --label expected <(readable "$work/expected.txt") --label saved \
        <(readable "$saved") >&2 || true
    fail "the results file differs from what the pupil's answers give"
fi

# --- Closing the main window by its close box ends the program with code 0. ---
close_window "$main"
deadline=$((SECONDS + 30))
while alive; do
    ((SECONDS < deadline)) || fail "suvelar still runs 30 s after its main window was closed"
    sleep 0.1
done
rc=0
wait "$app_pid" || rc=$?
app_pid=
((rc == 0)) || fail "suvelar exited with code $rc"
echo "passed: $correct of 18 right, $percent%, results file matched; grid in $out/results-grid.png"
