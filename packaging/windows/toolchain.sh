#!/usr/bin/env bash
# The Windows cross toolchain, built once from Debian's own packages and sources and kept in a
# cache folder named by the versions and this script's hash: Debian's MinGW-w64 (posix
# threads), Qt's qtbase for win32-g++, libjpeg-turbo, libxlsxwriter (on Debian's MinGW zlib)
# and GoogleTest. Prints the prefix that holds them. A stage that finished is not built again;
# the whole prefix is reused once complete.
#
#   SUVELAR_WIN_CACHE   where the cache folders live (default: $XDG_CACHE_HOME/suvelar-windows,
#                       or ~/.cache/suvelar-windows)
#   SUVELAR_WIN_JOBS    parallel compile jobs (default: the number of cores)
#
# The first build takes most of an hour on 2 cores (Qt alone is about 1,230 compile steps);
# README.md gives the measured times. Progress and times go to <prefix>.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=()
((EUID == 0)) || sudo=(sudo)

# Debian 12's source packages, pinned: the Linux build links the same versions.
qt_src=qt6-base=6.4.2+dfsg-10
jpeg_src=libjpeg-turbo=1:2.1.5-2
xlsx_src=libxlsxwriter=1.1.4-2

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev nasm cmake ninja-build
  pkgconf dpkg-dev qt6-base-dev qt6-base-dev-tools googletest)

hash=$(cat "$0" "$here/mingw64.cmake" | sha256sum | cut -c1-12)
key="qt6.4.2-jpeg2.1.5-xlsx1.1.4-gtest1.12.1-$hash"
root=${SUVELAR_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/suvelar-windows}
prefix=$root/$key
work=$root/work-$key
log=$prefix.log
jobs=${SUVELAR_WIN_JOBS:-$(nproc)}

if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$prefix" "$work"
# The compilers' output goes to the log; each stage's start and end to standard error too.
exec 3>&1 4>&2 >>"$log" 2>&1
trap 'echo "toolchain: a stage failed; its output is in $log" >&4' ERR

stamp() {
  local line
  line="== $* at $(date -u +%T); load:$(uptime | sed 's/.*load average://')"
  echo "$line"
  echo "$line" >&4
}
# stage NAME COMMAND...: runs a stage unless it finished before, with its time.
stage() {
  local name=$1
  shift
  [[ -f $work/$name.done ]] && return 0
  stamp "$name starts"
  local start=$SECONDS
  "$@"
  echo "$name $((SECONDS - start)) s" >>"$prefix/times.txt"
  stamp "$name done in $((SECONDS - start)) s"
  touch "$work/$name.done"
}

packages_and_sources() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # apt-get source needs Debian's source index beside the binary one.
  local list=/etc/apt/sources.list.d/suvelar-debian-src.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
      'Suites: bookworm bookworm-updates' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | "${sudo[@]}" tee "$list"
  fi
  "${sudo[@]}" apt-get update -q
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
      "${missing[@]}"
  fi
  rm -rf "$work/src"
  mkdir -p "$work/src"
  (cd "$work/src" && apt-get source -q "$qt_src" "$jpeg_src" "$xlsx_src")
}

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw64.cmake" -DSUVELAR_WIN_PREFIX="$prefix"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

build_and_install() {
  nice -n 10 cmake --build "$1" -j "$jobs"
  cmake --install "$1" >/dev/null
}

# Only what the two programs and their tests use: Core, Gui, Widgets, PrintSupport, Test, the
# windows platform plugin with the windowsvista style, and offscreen. wintab.h is not in
# Debian's tarball, hence no tablet events; the 6.4 windows plugin does not compile without
# OpenGL, hence desktop OpenGL from MinGW. Direct2D stays on: without it 6.4's Gui leaves out
# the DirectWrite font engine that the windows plugin and Print Support link against. Zlib,
# libpng, FreeType, HarfBuzz, PCRE2 are Qt's bundled copies.
qt() {
  nice -n 10 cmake -S "$work"/src/qt6-base-6.4.2+dfsg -B "$work/qtbase" "${cross[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_testlib=ON \
    -DFEATURE_printsupport=ON -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  build_and_install "$work/qtbase"
}

# Static, so that the programs carry them.
jpeg() {
  cmake -S "$work"/src/libjpeg-turbo-2.1.5 -B "$work/jpeg" "${cross[@]}" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DCMAKE_ASM_NASM_COMPILER=nasm
  build_and_install "$work/jpeg"
}

# Its bundled minizip and MD5, on Debian's MinGW zlib.
xlsxwriter() {
  cmake -S "$work"/src/libxlsxwriter-1.1.4 -B "$work/xlsx" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_ROOT=/usr/x86_64-w64-mingw32 -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a
  build_and_install "$work/xlsx"
  # The static library needs zlib after it.
  sed -i 's/^Libs: .*/& -lz/' "$prefix/lib/pkgconfig/xlsxwriter.pc"
}

gtest() {
  cmake -S /usr/src/googletest -B "$work/gtest" "${cross[@]}" -DBUILD_GMOCK=ON \
    -DBUILD_SHARED_LIBS=OFF
  build_and_install "$work/gtest"
}

stamp "toolchain $key on $(nproc) cores"
stage packages packages_and_sources
stage qt qt
stage jpeg jpeg
stage xlsxwriter xlsxwriter
stage gtest gtest
du -sh "$prefix" | tee -a "$prefix/times.txt"
# The sources and build trees are not needed once installed.
rm -rf "$work"
touch "$prefix/.complete"
stamp "toolchain complete"
echo "$prefix" >&3
