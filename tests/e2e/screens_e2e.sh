#!/usr/bin/env bash
# One screen of the set-ups that schools have, under a window manager with a task bar:
# screens_test (tests/ScreensTest.cpp) runs on it and reaches every control of a pupil's road
# with the real pointer.
#
# Usage: screens_e2e.sh PATH/TO/screens_test ARTIFACT_DIR WIDTHxHEIGHT DPI [NAME=VALUE...]
# DPI is the desktop's Xft.dpi (120 for 125 %, 192 for 200 %); NAME=VALUE go to the test's
# environment. Leaves the test's output (and failure.png when it fails) in ARTIFACT_DIR.
set -euo pipefail

# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"
e2e_begin "$2"
need Xvfb openbox tint2 xdotool xprop import
start_xvfb_sized "$3"
# The desktop's density, where Qt reads it, as a desktop session sets it.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: $4"
start_desktop
start_app "$1" "${@:5}"
rc=0
wait "$app_pid" || rc=$?
app_pid=
cat "$app_log"
((rc == 0)) || fail "screens_test failed on $3 at $4 dpi ${*:5}"
echo "passed: $3 at $4 dpi ${*:5}"
