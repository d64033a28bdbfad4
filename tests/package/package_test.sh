#!/usr/bin/env bash
# The Debian package as a user gets it: cpack builds it from the build tree, it is unpacked
# into a scratch root, its files and their metadata are checked, and the unpacked program is
# started on an X server of its own until its main window shows, then closed.
#
# Usage: package_test.sh BUILD_DIR ARTIFACT_DIR
# Leaves cpack's, the program's and the X server's output in ARTIFACT_DIR.
set -euo pipefail

build=$1
# shellcheck source=../e2e/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../e2e/lib.sh"
e2e_begin "$2"
need cpack dpkg-deb dpkg-shlibdeps lintian apt-get desktop-file-validate appstreamcli Xvfb \
    xdotool xprop /usr/bin/python3

# --- The package. cpack brings the build tree up to date first; everything it makes besides
# goes to the scratch folder. Debian's own checks find no fault in it, not even a warning. ---
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    fail "cpack could not build the package"
fi
shopt -s nullglob
debs=("$work"/cpack/*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one .deb from cpack, got ${#debs[@]}"
deb=${debs[0]}
if ! lintian --display-info --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
    cat "$out/lintian.log" >&2
    fail "lintian finds fault with the package"
fi
# Nor a note that the programs lack Debian's hardening or are stripped short of its way (the
# package's own override, with its reason, silences the one note lintian cannot judge).
if grep -E 'hardening-|binary-has-unneeded-section' "$out/lintian.log" >&2; then
    fail "lintian finds the programs built or stripped short of Debian's way"
fi

[[ $(dpkg-deb -f "$deb" Package) == suvelar ]] || fail "the package is not named suvelar"
# The libraries come from dpkg-shlibdeps; the fonts are named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libc6 libqt6widgets6 libqt6gui6 libqt6printsupport6 libjpeg62-turbo \
    libxlsxwriter4 fonts-liberation2 fonts-dejavu-core; do
    grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" ||
        fail "the package does not depend on $dependency: Depends: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
expected='usr/bin/suvelar
usr/bin/suvelar-journal
usr/share/applications/org.example.suvelar.desktop
usr/share/applications/org.example.suvelar.journal.desktop
usr/share/doc/suvelar/changelog.gz
usr/share/doc/suvelar/copyright
usr/share/icons/hicolor/128x128/apps/suvelar-journal.png
usr/share/icons/hicolor/128x128/apps/suvelar.png
usr/share/icons/hicolor/32x32/apps/suvelar-journal.png
usr/share/icons/hicolor/32x32/apps/suvelar.png
usr/share/man/man1/suvelar-journal.1.gz
usr/share/man/man1/suvelar.1.gz
usr/share/man/ru/man1/suvelar-journal.1.gz
usr/share/man/ru/man1/suvelar.1.gz
usr/share/metainfo/org.example.suvelar.journal.metainfo.xml
usr/share/metainfo/org.example.suvelar.metainfo.xml'
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
    diff -u --label expected <(echo "$expected") --label packaged <(echo "$actual") >&2 || true
    fail "the package holds other files than expected"
fi
[[ -x $root/usr/bin/suvelar ]] || fail "usr/bin/suvelar is not executable"

# --- Installable with apt-get, here and on a system that has nothing yet (an empty list of
# installed packages): only simulated, this machine stays as it is. ---
simulate() {
    apt-get install --simulate -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= "$@" \
        "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }
    grep -q '^Inst suvelar ' "$work/apt.log" || { cat "$work/apt.log" >&2; return 1; }
}
simulate || fail "apt-get would not install the package here"
: >"$work/nothing-installed"
simulate -o Dir::State::status="$work/nothing-installed" ||
    fail "apt-get would not install the package on a new system (are its lists up to date?)"

# --- The menu entries, and what they name: the quiz's and the journal's. ---
# Width and height from a PNG's header.
png_size() { od -An -j16 -N8 --endian=big -tu4 "$1" | awk '{ print $1 "x" $2 }'; }
# check_entry ID EXEC NAME
check_entry() {
    local desktop=$root/usr/share/applications/$1.desktop
    validation=$(desktop-file-validate "$desktop" 2>&1) ||
        fail "desktop-file-validate rejects $1: $validation"
    if grep -E '(error|warning):' <<<"$validation" >&2; then
        fail "desktop-file-validate complains about $1"
    fi
    [[ $(key "$desktop" Exec) == "$2" ]] || fail "$1 starts \"$(key "$desktop" Exec)\", not $2"
    [[ $(key "$desktop" Name) == "$3" ]] || fail "$1 is named \"$(key "$desktop" Name)\""
    local icon size file
    icon=$(key "$desktop" Icon)
    for size in 32x32 128x128; do
        file=$root/usr/share/icons/hicolor/$size/apps/$icon.png
        [[ -f $file ]] || fail "no $size icon named \"$icon\", as $1 asks"
        [[ $(png_size "$file") == "$size" ]] || fail "the $size icon $icon is $(png_size "$file")"
    done
}
# key DESKTOP_FILE KEY
key() { sed -n "s/^$2=//p" "$1"; }
check_entry org.example.suvelar suvelar Сувелар
check_entry org.example.suvelar.journal 'suvelar-journal %F' 'Журнал результатов Сувелар'
# The journal runs from the package for a script, with no display.
"$root/usr/bin/suvelar-journal" --help >"$out/journal-help.log" 2>&1 ||
    fail "suvelar-journal --help failed: $(cat "$out/journal-help.log")"

# --- The software-centre description: valid on its own, and in the tree, where its
# launchable must name the menu entry. ---
for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" >&2 ||
        fail "appstreamcli rejects $(basename "$metainfo")"
done
appstreamcli validate-tree --no-net "$root" >&2 || fail "appstreamcli rejects the installed tree"

# --- The menu entry's command, found in the unpacked tree before the system's, on an X server
# of the test's own until the main window shows. ---
start_xvfb
start_app "$(key "$root/usr/share/applications/org.example.suvelar.desktop" Exec)" \
    PATH="$root/usr/bin:/usr/bin:/bin"
main=$(wait_window 'Сувелар 1\.0' 60)

# The caption shows the program's 32 × 32 icon.
icon_property=$(xprop -id "$main" -notype _NET_WM_ICON)
grep -q 'Icon (32 x 32)' <<<"$icon_property" ||
    fail "the main window has no 32 x 32 icon: $(head -n1 <<<"$icon_property")"

# --- Closing the main window by its close box ends the program with code 0. ---
quit_by_close_box "$main"
echo "passed: $(basename "$deb") passes lintian, installs (simulated), unpacks, validates," \
    "starts by its menu entry and closes"
