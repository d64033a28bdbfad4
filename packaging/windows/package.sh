#!/usr/bin/env bash
# package.sh STAGE OUTDIR: the installer suvelar-setup.exe (Debian's NSIS) and the portable
# suvelar-VERSION-windows.zip from the folder the Windows build installed into.
# $INSTDIR in the lines written below is NSIS's, not the shell's:
# shellcheck disable=SC2016
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
version=1.0

# The files as NSIS lines: installed folder by folder, removed file by file, folders deepest
# first.
files=$out/files.nsh
unfiles=$out/unfiles.nsh
: >"$files"
: >"$unfiles"
while IFS= read -r dir; do
  rel=${dir#"$stage"}
  rel=${rel#/}
  win=${rel//\//\\}
  printf 'SetOutPath "$INSTDIR%s"\n' "${win:+\\$win}" >>"$files"
  while IFS= read -r file; do
    name=$(basename "$file")
    printf 'File "%s"\n' "$file" >>"$files"
    printf 'Delete "$INSTDIR%s\\%s"\n' "${win:+\\$win}" "$name" >>"$unfiles"
  done < <(find "$dir" -maxdepth 1 -type f | sort)
done < <(find "$stage" -type d | sort)
while IFS= read -r dir; do
  rel=${dir#"$stage"/}
  printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$unfiles"
done < <(find "$stage" -mindepth 1 -type d | sort -r)

defines=(-DSTAGE="$stage" -DFILES="$files" -DUNFILES="$unfiles" -DVERSION="$version"
  -DOUTFILE="$out/suvelar-setup.exe" -DSIZE_KB="$(du -sk "$stage" | cut -f1)")
[[ -f $stage/suvelar-journal.exe ]] && defines+=(-DJOURNAL)
makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$here/suvelar.nsi"

# The portable copy: the same folder, run from where it is unpacked.
zip=$out/suvelar-$version-windows.zip
rm -f "$zip"
(cd "$(dirname "$stage")" && zip -qr -X "$zip" "$(basename "$stage")")
echo "$out/suvelar-setup.exe"
echo "$zip"
