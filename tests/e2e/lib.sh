# shellcheck shell=bash
# What the end-to-end scripts share: an X server of the script's own, the program on it, waits
# with deadlines, keys and clicks, and a clean end however the script ends. Source it from a
# script that runs under "set -euo pipefail", then:
#
#   e2e_begin ARTIFACT_DIR     scratch folder $work with a home ($HOME) and a runtime folder
#   need TOOL...               fails naming the first tool that is missing
#   start_xvfb                 an X server on a free display; DISPLAY is exported
#   start_xvfb_sized WxH       the same with a screen of that size (start_xvfb: 1280x1024)
#   start_desktop              openbox and a task bar (tint2, 30 pixels at the bottom)
#   start_session_bus          a D-Bus session of the script's own, and in it the accessibility
#                              bus; a program started after it has its accessibility on
#   start_app PROGRAM [NAME=VALUE...] [-- ARG...]   the program in a clean environment, its
#                              output in ARTIFACT_DIR/<program>.log; $app_pid
#   click_control ROLE NAME    clicks the program's control so named, found through AT-SPI
#                              (start_session_bus first)
#
# On failure the screen is kept as ARTIFACT_DIR/failure.png and the program's output, with its
# exit code if it had ended, goes to standard error. Every wait gives up after $WAIT seconds.
# The library owns the variables below; a script that sets one before sourcing loses it.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WAIT=30

out=
work=
app=
app_pid=
app_log=
xvfb_pid=
display=
desktop_pids=()
bus=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing; ./setup --tests installs it"
    done
}

e2e_begin() {
    out=$1
    mkdir -p "$out"
    rm -f "$out/failure.png"
    work=$(mktemp -d)
    mkdir -m 700 "$work/runtime"
    mkdir "$work/home"
    # Nothing that runs here may touch the real home.
    export HOME=$work/home
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
}

e2e_cleanup() {
    local rc=$? code=0
    trap - EXIT
    # Only our own server's screen: a DISPLAY from outside may be the developer's desktop.
    if ((rc != 0)) && [[ -n $display ]]; then
        import -window root "$out/failure.png" 2>/dev/null || true
    fi
    if [[ -n $app_pid ]]; then
        if kill -0 "$app_pid" 2>/dev/null; then
            kill "$app_pid" 2>/dev/null || true
            wait "$app_pid" 2>/dev/null || true
        elif ((rc != 0)); then
            wait "$app_pid" 2>/dev/null || code=$?
            echo "--- ${app##*/} had ended with code $code" >&2
        fi
    fi
    local pid
    for pid in "${desktop_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # The session bus and what it started (the accessibility bus): all that was given the
    # script's runtime folder.
    if [[ -n $bus ]]; then
        while read -r pid; do
            kill "$pid" 2>/dev/null || true
        done < <(grep -lzx "XDG_RUNTIME_DIR=$work/runtime" /proc/[0-9]*/environ 2>/dev/null |
            cut -d/ -f3)
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if ((rc != 0)) && [[ -s $app_log ]]; then
        echo "--- ${app##*/} output:" >&2
        cat "$app_log" >&2
    fi
    rm -rf "$work"
    exit "$rc"
}

# The server picks its display, so that parallel runs never meet. -noreset: what a client sets
# (the keyboard layout) must outlive that client.
start_xvfb() { start_xvfb_sized 1280x1024; }

start_xvfb_sized() {
    local deadline=$((SECONDS + WAIT))
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset \
        3>"$work/display" >"$out/xvfb.log" 2>&1 &
    xvfb_pid=$!
    until grep -sqx '[0-9]\+' "$work/display"; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
        ((SECONDS < deadline)) || fail "Xvfb did not report its display"
        sleep 0.1
    done
    display=:$(tr -d '\n' <"$work/display")
    export DISPLAY=$display
}

# A desktop as schools have one: openbox, and tint2 as a task bar of 30 pixels along the
# bottom edge that the window manager leaves out of the work area. Returns once the work area
# (_NET_WORKAREA) leaves the panel out.
start_desktop() {
    local deadline=$((SECONDS + WAIT)) rows
    openbox --sm-disable >"$out/openbox.log" 2>&1 &
    desktop_pids+=($!)
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        ((SECONDS < deadline)) || fail "openbox did not start: $(cat "$out/openbox.log")"
        sleep 0.1
    done
    tint2 -c "$E2E_DIR/tint2rc" >"$out/tint2.log" 2>&1 &
    desktop_pids+=($!)
    rows=$(xdpyinfo | sed -n 's/^ *dimensions: *[0-9]*x\([0-9]*\) pixels.*/\1/p')
    until xprop -root _NET_WORKAREA 2>/dev/null | grep -q ", $((rows - 30))\(,\|\$\)"; do
        ((SECONDS < deadline)) || fail "no panel in the work area: $(xprop -root _NET_WORKAREA)"
        sleep 0.1
    done
}

# The accessibility bus lives in a session bus; this one is the script's own, so that a
# desktop's is never touched, and it ends with the script.
start_session_bus() {
    local deadline=$((SECONDS + WAIT))
    need dbus-daemon
    [[ -d /usr/lib/python3/dist-packages/pyatspi ]] ||
        fail "python3-pyatspi is missing; ./setup --tests installs it"
    env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$work/runtime" \
        dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$out/dbus.log" 2>&1 &
    desktop_pids+=($!)
    until grep -sq . "$work/bus"; do
        kill -0 "${desktop_pids[-1]}" 2>/dev/null ||
            fail "the session bus did not start: $(cat "$out/dbus.log")"
        ((SECONDS < deadline)) || fail "the session bus did not report its address"
        sleep 0.1
    done
    bus=$(head -n1 "$work/bus")
}

# Clicks the control of role $1 (as AT-SPI names it: "push button", "check box") and name $2,
# once it is shown and enabled.
click_control() {
    local x y
    read -r x y < <(DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 "$E2E_DIR/find_control.py" \
        "$app_pid" "$1" "$2") || true
    [[ -n $y ]] || fail "no $1 \"$2\" to click"
    click "$x" "$y"
}

# Without a Russian group xdotool has no key for a Cyrillic letter and drops it.
russian_keyboard() { setxkbmap -layout us,ru; }

# As a desktop session would start it, less the session bus; NAME=VALUE arguments are added
# to (or replace) its environment, PATH included; what follows "--" goes to the program.
start_app() {
    app=$1
    shift
    local settings=()
    while (($#)) && [[ $1 != -- ]]; do
        settings+=("$1")
        shift
    done
    (($#)) && shift # the "--"
    app_log=$out/${app##*/}.log
    # On the script's session bus, if it has one, with what a screen reader reads turned on.
    [[ -z $bus ]] || settings=(DBUS_SESSION_BUS_ADDRESS="$bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
        "${settings[@]}")
    env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb \
        "${settings[@]}" "$app" "$@" >"$app_log" 2>&1 &
    app_pid=$!
}

alive() { kill -0 "$app_pid" 2>/dev/null; }

# Fails unless the program still runs; $1 says when.
expect_alive() { alive || fail "${app##*/} ended $1"; }

# Prints the id of the visible window whose whole title is $1 (a regular expression); waits
# $2 seconds at most, $WAIT by default.
wait_window() {
    local title=$1 limit=${2:-$WAIT} deadline ids
    deadline=$((SECONDS + limit))
    while :; do
        ids=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true)
        if [[ -n $ids ]]; then
            head -n1 <<<"$ids"
            return
        fi
        expect_alive "while waiting for the window \"$title\""
        ((SECONDS < deadline)) || fail "no window \"$title\" within $limit s"
        sleep 0.1
    done
}

wait_hidden() {
    local title=$1 deadline=$((SECONDS + WAIT))
    while xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        expect_alive "while waiting for \"$title\" to go"
        ((SECONDS < deadline)) || fail "the window \"$title\" is still shown after $WAIT s"
        sleep 0.1
    done
}

# Prints the id of the drop-down that window $1 has opened: a nameless window of the
# program's own class. $2 names the menu for the message. $1 may list the ids of all the
# program's windows that are shown, separated by spaces.
wait_popup() {
    local deadline=$((SECONDS + WAIT)) popup
    while :; do
        popup=$(xdotool search --onlyvisible --class "^${app##*/}\$" 2>/dev/null |
            grep -vxF -f <(tr ' ' '\n' <<<"$1") | head -n1 || true)
        if [[ -n $popup ]]; then
            echo "$popup"
            return
        fi
        ((SECONDS < deadline)) || fail "the drop-down of $2 did not open"
        sleep 0.1
    done
}

# The titles of all visible windows, sorted, each followed by "|".
shown_windows() {
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sort | tr '\n' '|'
}

# No window manager runs, so the keyboard goes only where it is put: each window that a
# window manager would make active is given the keyboard here.
focus() {
    local try
    for try in 1 2 3; do
        timeout 10 xdotool windowfocus --sync "$1" && return
        echo "focus: try $try of 3 failed" >&2
        sleep 0.2
    done
    fail "could not focus window $1"
}

keys() { xdotool key --delay 40 "$@"; }

# Gives the keyboard to the window titled $1 once it shows, presses the keys that follow and
# waits for the window to go.
press_in() {
    local window
    window=$(wait_window "$1")
    focus "$window"
    keys "${@:2}"
    wait_hidden "$1"
}

type_text() { xdotool type --delay 25 -- "$1"; }

click() { xdotool mousemove --sync "$1" "$2" click 1; }

# The colour of one screen pixel as #RRGGBB.
pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1
}

# Closes window $1 by its close box, as a window manager would on a click.
close_window() { /usr/bin/python3 "$E2E_DIR/close_window.py" "$1"; }

# Closes the main window $1 by its close box; the program must end by itself with code 0.
quit_by_close_box() {
    local deadline=$((SECONDS + WAIT)) rc=0
    close_window "$1"
    while alive; do
        ((SECONDS < deadline)) ||
            fail "${app##*/} still runs $WAIT s after its main window was closed"
        sleep 0.1
    done
    wait "$app_pid" || rc=$?
    app_pid=
    ((rc == 0)) || fail "${app##*/} exited with code $rc"
}

# Waits for the file $1 to hold as many bytes as the expected file $2 (where a save writes in
# place, the file is there before it is complete), then fails with message $3 unless the two
# are the same byte for byte. A difference is shown as UTF-8 from Windows-1251 with every CR
# made visible, so that a wrong line end shows too.
expect_saved() {
    local size deadline=$((SECONDS + WAIT))
    size=$(stat -c %s "$2")
    until [[ -f $1 ]] && (($(stat -c %s "$1") >= size)); do
        expect_alive "while saving"
        ((SECONDS < deadline)) || break # a short file is shown below
        sleep 0.1
    done
    [[ -f $1 ]] || fail "no file at $1 within $WAIT s"
    cmp "$2" "$1" && return
    diff -u --label expected <(cp1251_readable "$2") --label saved \
        <(cp1251_readable "$1") >&2 || true
    fail "$3"
}

cp1251_readable() { iconv -c -f CP1251 -t UTF-8 "$1" | sed 's/\r$/\\r/'; }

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

# A registration that counts, once its first prompt shows: the four prompts answered with
# SURNAME FIRST_NAME PATRONYMIC CLASS, Yes to the question that repeats them, OK to the warning.
register() {
    local texts=("$@") step
    for step in 1 2 3 4; do
        answer_prompt "$step" "${texts[step - 1]}"
    done
    press_in Information Return # Yes
    press_in Warning Return
}

# Types the path $1 over the name that the quiz's save dialog proposes, once it shows.
save_as() {
    local dialog
    dialog=$(wait_window 'Сохранить как\.\.\.')
    focus "$dialog"
    keys ctrl+a
    type_text "$1"
    keys Return
    wait_hidden 'Сохранить как\.\.\.'
}

# The results file that the quiz writes, in Windows-1251: SURNAME FIRST_NAME PATRONYMIC CLASS
# PERCENT, then the names of two arrays indexed 1 to 18, the answers given and the key.
quiz_results_file() {
    local -n given=$6 right=$7
    local dashes k pad
    dashes=" $(printf -- '-%.0s' $(seq 47))"
    {
        printf '%s\r\n' "$1 $2 $3 $4 класс" "" "$dashes" \
            "|  № вопроса  |  Ваш ответ  |  Правильный ответ |" "$dashes"
        for k in $(seq 1 18); do
            pad='     '
            ((k < 10)) || pad='    '
            printf '%s\r\n' "|      А$k$pad|      ${given[k]}      |         ${right[k]}         |"
        done
        printf '%s\r\n' "$dashes" " Процент выполнения $5%"
    } | iconv -f UTF-8 -t CP1251
}

# Saves the results through the quiz's dialog, once it shows, to the path $1, and fails with
# message $2 unless the file holds what quiz_results_file gives for the arguments after it.
save_results() {
    save_as "$1"
    quiz_results_file "${@:3}" >"$work/expected.txt"
    expect_saved "$1" "$work/expected.txt" "$2"
}

# with_header FROM HEADER TO TIME: in the folder $class, the results file TO made of the golden
# file FROM (in $golden) with line 1 replaced (HEADER, given in UTF-8), its time set.
# shellcheck disable=SC2154 # golden and class are the caller's
with_header() {
    local from=$1 header=$2 to=$3 time=$4
    {
        printf '%s класс\r\n' "$header" | iconv -f utf-8 -t cp1251
        tail -n +2 "$golden/$from"
    } >"$class/$to"
    touch -d "$time" "$class/$to"
}
