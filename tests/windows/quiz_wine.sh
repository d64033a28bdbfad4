#!/usr/bin/env bash
# The Windows build of the quiz under Wine, by keys as a pupil presses them: registration, all
# 18 questions, the results saved to a Cyrillic path and compared byte for byte with
# tests/golden/all_answered.txt; then a read-only earlier file ("File access denied.") and a
# missing folder ("Invalid filename."), each leaving the earlier file as it was.
#
# Usage: quiz_wine.sh FOLDER_WITH_suvelar.exe ARTIFACT_DIR
set -euo pipefail

# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
program=$(realpath "$1")/suvelar.exe
golden=$(realpath "$(dirname "$0")/../golden/all_answered.txt")
e2e_begin "$2"
need wine wineserver Xvfb xdotool xclip setxkbmap import iconv
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
# Wine takes the Unix names of files in the locale's encoding, and takes C.UTF-8 for ASCII: a
# Russian desktop's locale (./setup --tests makes it).
locale -a | grep -qix 'ru_RU\.utf-\?8' || fail "no ru_RU.UTF-8 locale; ./setup --tests makes it"
export LC_ALL=ru_RU.UTF-8
start_xvfb
russian_keyboard
timeout 120 wineboot -i >/dev/null 2>&1 || fail "Wine could not make its prefix"
timeout "$WAIT" wineserver -w || true

# The pupil and the answers of the golden file, read from it.
mapfile -t lines < <(iconv -f CP1251 -t UTF-8 "$golden" | tr -d '\r')
read -r surname first_name patronymic class _ <<<"${lines[0]}"
chosen=(-)
for k in $(seq 1 18); do
  chosen+=("$(awk -F'|' '{gsub(/ /, "", $3); print $3}' <<<"${lines[k + 4]}")")
done

app=$program
app_log=$out/suvelar.log
wine "$program" >"$app_log" 2>&1 &
app_pid=$!
main=$(wait_window 'Сувелар 1.0' 90)
focus "$main"
keys alt Return # "Регистрация"
register "$surname" "$first_name" "$patronymic" "$class"

focus "$main"
keys alt Right Return
wait_popup "$main" '"Выбор теста"' >/dev/null
keys Return
test_window=$(wait_window 'Тест 1')
[[ $(shown_windows) == *'Тест 1|'* ]] || fail "the test window is not shown: $(shown_windows)"
focus "$test_window"
for k in $(seq 1 18); do
  expect_alive "before question $k"
  moves=()
  for ((i = 1; i < chosen[k]; i++)); do moves+=(Down); done
  keys "${moves[@]}" space
done
wait_hidden 'Тест 1'

# Saved into a folder and under a name in Cyrillic, the path typed as Windows writes it.
drive=$WINEPREFIX/drive_c
timeout 60 wine cmd /c mkdir 'C:\users\Public\Результаты 10А' || fail "Wine could not make the folder"
[[ -d "$drive/users/Public/Результаты 10А" ]] || fail "the folder Wine made is not under its name"
saved='C:\users\Public\Результаты 10А\Иванов Иван.txt'
unix_saved=$drive/'users/Public/Результаты 10А/Иванов Иван.txt'
# save_path PATH: PATH pasted into the save dialog's name box, as a technician pastes a path.
# Typed, it mixes the two layouts, and under Wine xdotool's switch between them lands late now
# and then: the drive's "C" came as a Cyrillic "С" in 2 runs of 9, naming no drive.
save_path() {
  printf '%s' "$1" | xclip -selection clipboard
  local dialog
  dialog=$(wait_window 'Сохранить как\.\.\.')
  focus "$dialog"
  keys ctrl+a ctrl+v Return
  wait_hidden 'Сохранить как\.\.\.'
}
focus "$main"
keys Tab KP_Enter
save_path "$saved"
expect_saved "$unix_saved" "$golden" "the saved file differs from all_answered.txt"
cp "$unix_saved" "$out/saved.txt"

# save_fails PATH NAME: saving to PATH brings up the error box, captioned with the program's
# title, closed by Return. Its words cannot be read from outside under Wine: the box is kept as
# error-NAME.png, and text_file_win_test checks the codes these refusals give and their words.
save_fails() {
  focus "$main"
  keys space # the button kept the keyboard
  save_path "$1"
  local box
  box=$(wait_window suvelar)
  focus "$box"
  import -window "$box" "$out/error-$2.png"
  keys Return
  wait_hidden suvelar
  expect_alive "after the error box"
}

echo 'earlier' >"$drive/users/Public/прежний.txt"
chmod a-w "$drive/users/Public/прежний.txt"
save_fails 'C:\users\Public\прежний.txt' read-only
[[ $(cat "$drive/users/Public/прежний.txt") == earlier ]] || fail "the read-only file changed"
save_fails 'C:\users\Public\нет такой папки\Иванов Иван.txt' missing-folder
[[ ! -e "$drive/users/Public/нет такой папки" ]] || fail "a missing folder was made"
cmp -s "$golden" "$unix_saved" || fail "the earlier results file changed"
for copy in "$drive"/users/Public/.suvelar-* "$drive"/users/Public/*/.suvelar-*; do
  [[ -e $copy ]] && fail "a temporary copy was left: $copy"
done
echo "quiz under Wine: 18 answers by keys, saved to a Cyrillic path as all_answered.txt; both" \
  "error boxes shown, earlier files kept"
