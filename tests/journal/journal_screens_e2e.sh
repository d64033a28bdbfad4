#!/usr/bin/env bash
# The journal on one of the screens schools have, under openbox with a task bar: started on a
# folder of a school's classes as a desktop shortcut starts it, the window within the work area,
# every control the teacher needs whole in it and the table's last column within reach, read
# through AT-SPI (journal_screens.py); the folder watched with nothing pressed.
#
# Usage: journal_screens_e2e.sh PATH/TO/suvelar-journal ARTIFACT_DIR WIDTHxHEIGHT
# Leaves journal.png (the screen), the program's, the X server's and the desktop's output (and
# failure.png when a step fails) in ARTIFACT_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$here/../e2e/lib.sh"
e2e_begin "$2"
rm -f "$out/journal.png"
need Xvfb openbox tint2 xdotool xprop xwininfo import dbus-run-session
[[ -d /usr/lib/python3/dist-packages/pyatspi ]] ||
    fail "python3-pyatspi is missing; ./setup --tests installs it"

# A school's classes: the quiz's own files, each for another pupil, a long name among them.
school=$work/школа
mkdir -p "$school/7А" "$school/9В" "$school/11 Б"
pupil() {
    {
        printf '%s %s класс\r\n' "$2" "$3" | iconv -f UTF-8 -t CP1251
        tail -n +2 "$here/../golden/all_answered.txt"
    } >"$school/$1"
}
pupil '7А/Абрамов.txt' 'Абрамов Олег Ильич' 7А
pupil '7А/Белова.txt' 'Белова Анна Петровна' 7А
pupil '9В/Ли.txt' 'Ли Ан Ир' 9В
pupil '11 Б/Щербакова-Оглы.txt' 'Щербакова-Оглы Анастасия-Виктория Константиновна' '11 Б'
cp "$here/../golden/edited_boxes.txt" "$school/11 Б/"
printf 'not a results file\r\n' >"$school/заметки.txt"

start_xvfb_sized "$3"
start_desktop
# The accessibility bus lives in a session bus of the check's own; what that session started
# is ended with it, found by the runtime folder only it was given.
rc=0
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" \
    dbus-run-session -- /usr/bin/python3 "$here/journal_screens.py" "$1" "$school" "$out" ||
    rc=$?
while read -r pid; do
    kill "$pid" 2>/dev/null || true
done < <(grep -lzx "XDG_RUNTIME_DIR=$work/runtime" /proc/[0-9]*/environ 2>/dev/null |
    cut -d/ -f3)
((rc == 0)) || fail "the journal on $3 (its output: $out/suvelar-journal.log)"
echo "passed: the journal on $3 with a task bar, whole and watching its folder"
