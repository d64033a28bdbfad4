#!/usr/bin/env bash
# The Debian package as a user gets it: cpack builds it from the build tree, it is unpacked
# into a scratch root, its files and their metadata are checked, and the unpacked program is
# started on an X server of its own until its main window shows, then closed.
#
# Usage: package_test.sh BUILD_DIR ARTIFACT_DIR
# Leaves cpack's, the program's and the X server's output in ARTIFACT_DIR.
set -euo pipefail

build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
mkdir "$work/home"
export HOME=$work/home

xvfb_pid=
app_pid=
search_pid=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    local rc=$?
    trap - EXIT
    local pid
    for pid in "$search_pid" "$app_pid" "$xvfb_pid"; do
        if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    if ((rc != 0)) && [[ -s $out/suvelar.log ]]; then
        echo "--- suvelar output:" >&2
        cat "$out/suvelar.log" >&2
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli Xvfb xdotool \
    xprop python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing; ./setup --tests installs it"
done

# --- The package. cpack brings the build tree up to date first; everything it makes besides
# goes to the scratch folder. ---
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    fail "cpack could not build the package"
fi
shopt -s nullglob
debs=("$work"/cpack/*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one .deb from cpack, got ${#debs[@]}"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == suvelar ]] || fail "the package is not named suvelar"
# The libraries come from dpkg-shlibdeps; the fonts are named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libc6 libqt6widgets6 libqt6gui6 libjpeg62-turbo fonts-liberation2 \
    fonts-dejavu-core; do
    grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" ||
        fail "the package does not depend on $dependency: Depends: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
expected='usr/bin/suvelar
usr/share/applications/org.example.suvelar.desktop
usr/share/icons/hicolor/128x128/apps/suvelar.png
usr/share/icons/hicolor/32x32/apps/suvelar.png
usr/share/metainfo/org.example.suvelar.metainfo.xml'
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
    diff -u --label expected <(echo "$expected") --label packaged <(echo "$actual") >&2 || true
    fail "the package holds other files than expected"
fi
app=$root/usr/bin/suvelar
[[ -x $app ]] || fail "usr/bin/suvelar is not executable"

# --- The menu entry, and what it names. ---
desktop=$root/usr/share/applications/org.example.suvelar.desktop
validation=$(desktop-file-validate "$desktop" 2>&1) ||
    fail "desktop-file-validate rejects the menu entry: $validation"
if grep -E '(error|warning):' <<<"$validation" >&2; then
    fail "desktop-file-validate complains about the menu entry"
fi
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Exec) == suvelar ]] || fail "the menu entry starts \"$(key Exec)\", not suvelar"
[[ $(key Name) == Сувелар ]] || fail "the menu entry is named \"$(key Name)\""

# Width and height from a PNG's header.
png_size() { od -An -j16 -N8 --endian=big -tu4 "$1" | awk '{ print $1 "x" $2 }'; }
icon=$(key Icon)
for size in 32x32 128x128; do
    file=$root/usr/share/icons/hicolor/$size/apps/$icon.png
    [[ -f $file ]] || fail "no $size icon named \"$icon\", as the menu entry asks"
    [[ $(png_size "$file") == "$size" ]] || fail "the $size icon is $(png_size "$file")"
done

# --- The software-centre description: valid on its own, and in the tree, where its
# launchable must name the menu entry. ---
metainfo=$root/usr/share/metainfo/org.example.suvelar.metainfo.xml
appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli rejects the metainfo"
appstreamcli validate-tree --no-net "$root" >&2 || fail "appstreamcli rejects the installed tree"

# --- The unpacked program on an X server of its own choosing, so parallel runs never meet. ---
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 30))
until grep -qx '[0-9]\+' "$work/display"; do
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
    ((SECONDS < deadline)) || fail "Xvfb did not report its display"
    sleep 0.1
done
export DISPLAY=:$(tr -d '\n' <"$work/display")

env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOME" LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb \
    "$app" >"$out/suvelar.log" 2>&1 &
app_pid=$!

# Whichever comes first: the main window, or the program's end.
timeout 60 xdotool search --sync --onlyvisible --name '^Сувелар 1\.0$' >"$work/window" 2>&1 &
search_pid=$!
finished=
rc=0
wait -n -p finished "$app_pid" "$search_pid" || rc=$?
if [[ $finished == "$app_pid" ]]; then
    app_pid=
    fail "suvelar ended with code $rc before its main window showed"
fi
search_pid=
((rc == 0)) || fail "no main window \"Сувелар 1.0\" within 60 s: $(cat "$work/window")"
main=$(head -n1 "$work/window")

# The caption shows the program's 32 × 32 icon.
icon_property=$(xprop -id "$main" -notype _NET_WM_ICON)
grep -q 'Icon (32 x 32)' <<<"$icon_property" ||
    fail "the main window has no 32 x 32 icon: $(head -n1 <<<"$icon_property")"

# --- Closing the main window by its close box ends the program with code 0. ---
python3 "$here/close_window.py" "$main"
deadline=$((SECONDS + 30))
while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "suvelar still runs 30 s after its main window was closed"
    sleep 0.1
done
rc=0
wait "$app_pid" || rc=$?
app_pid=
((rc == 0)) || fail "suvelar exited with code $rc"
echo "passed: $(basename "$deb") unpacks, validates, starts and closes"
