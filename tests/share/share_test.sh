#!/usr/bin/env bash
# The share tests: brings up the school's file server (share.sh), runs the tests against it
# and takes it down again, however the tests end.
#
# Usage: share_test.sh SHARE_TEST_PROGRAM WORK_DIR [GTEST_ARGS...]
set -euo pipefail

share=$(cd "$(dirname "$0")" && pwd)/share.sh
program=$1
state=$2/state
shift 2

# What an earlier run left, if it was killed before its clean-up.
bash "$share" down "$state" 2>/dev/null || true
rm -rf "$state"
trap 'bash "$share" down "$state"' EXIT
trap 'exit 130' INT TERM
bash "$share" up "$state"
SUVELAR_SHARE_STATE=$state "$program" "$@"
