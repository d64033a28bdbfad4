#!/usr/bin/env bash
# The installer on a fresh Wine prefix, as a technician runs it on a room's computers: a silent
# per-machine install, the Start-menu entries that start both programs, the entry in
# "Programs and Features", and a silent uninstall that leaves nothing of the program.
#
# Usage: installer_wine.sh PATH/TO/suvelar-setup.exe ARTIFACT_DIR
set -euo pipefail

# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
setup=$(realpath "$1")
e2e_begin "$2"
need wine wineserver Xvfb xdotool
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
start_xvfb

# Wine's own steps, each within a deadline: the prefix, then whatever they leave running.
wine_wait() { timeout "$WAIT" wineserver -w || fail "Wine did not settle within $WAIT s"; }
drive_c=$WINEPREFIX/drive_c
folder=$drive_c/'Program Files/Suvelar'
menu=$drive_c/'ProgramData/Microsoft/Windows/Start Menu/Programs'
key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Suvelar'

timeout 120 wine "$setup" /S || fail "the silent install failed"
wine_wait
for program in suvelar.exe suvelar-journal.exe; do
  [[ -f $folder/$program ]] || fail "no $program in Program Files"
done
[[ -f $menu/Сувелар\ 1.0.lnk ]] || fail "no Start-menu entry \"Сувелар 1.0\""
[[ -f $menu/Журнал\ результатов.lnk ]] || fail "no Start-menu entry \"Журнал результатов\""
grep -q "^\[$key\]" "$WINEPREFIX/system.reg" || fail "no entry in Programs and Features"
grep -A20 "^\[$key\]" "$WINEPREFIX/system.reg" | grep -q '^"QuietUninstallString"=.*/S' ||
  fail "the entry has no silent uninstall"
find "$drive_c/Program Files/Suvelar" -type f | sed "s|^$drive_c/||" | sort >"$out/installed.txt"

# start_entry LINK TITLE EXE: the program from its Start-menu entry, until its window shows; then
# closed by its close box.
start_entry() {
  local link=$1 title=$2 exe=$3 window
  app=$link
  app_log=$out/${link%.lnk}.log
  # Started as Explorer starts an entry; the program it starts is then waited for.
  timeout "$WAIT" wine start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$link" \
    >"$app_log" 2>&1 || fail "the entry $link did not start"
  local deadline=$((SECONDS + WAIT))
  until app_pid=$(pgrep -n -f "$exe"); do
    ((SECONDS < deadline)) || fail "$link started no $exe"
    sleep 0.2
  done
  window=$(wait_window "$title" 60)
  close_window "$window"
  deadline=$((SECONDS + WAIT))
  while alive; do
    ((SECONDS < deadline)) || fail "$title did not end when its window was closed"
    sleep 0.2
  done
  app_pid=
}
start_entry 'Сувелар 1.0.lnk' 'Сувелар 1.0' suvelar.exe
start_entry 'Журнал результатов.lnk' 'Журнал результатов' suvelar-journal.exe

timeout 120 wine "C:\\Program Files\\Suvelar\\uninstall.exe" /S || fail "the silent uninstall failed"
# The uninstaller works from a copy of itself in the temporary folder, and ends after it.
wine_wait
[[ ! -e $folder ]] || fail "left behind: $(find "$folder" | head)"
[[ ! -e $menu/Сувелар\ 1.0.lnk && ! -e $menu/Журнал\ результатов.lnk ]] ||
  fail "a Start-menu entry was left"
! grep -q "^\[$key\]" "$WINEPREFIX/system.reg" || fail "the Programs and Features entry was left"
echo "installer: installed $(wc -l <"$out/installed.txt") files, both entries started, uninstalled"
