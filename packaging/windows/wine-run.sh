#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: the build's tools (make_icon) and its test
# programs. Qt's DLLs come from the toolchain's prefix (SUVELAR_WIN_PREFIX), MinGW's from
# Debian's cross compiler. Wine's own chatter is kept out of the output.
set -euo pipefail
: "${SUVELAR_WIN_PREFIX:?the toolchain prefix, as packaging/windows/toolchain.sh prints it}"
export WINEPREFIX=${WINEPREFIX:-$SUVELAR_WIN_PREFIX.wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
path=$(windows_path "$SUVELAR_WIN_PREFIX/bin")
for dir in "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")" \
  /usr/x86_64-w64-mingw32/lib; do
  path+=";$(windows_path "$dir")"
done
export WINEPATH=$path${WINEPATH:+;$WINEPATH}
# Offscreen unless told otherwise: the tests need no window system.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_PLUGIN_PATH=${QT_PLUGIN_PATH:-$(windows_path "$SUVELAR_WIN_PREFIX/plugins")}
exec wine "$@"
