#!/usr/bin/env bash
# Builds the suite and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
# A test that hangs fails after fifteen minutes instead of holding the run
# (the package tests take minutes on a small, busy machine); the limit is
# every test's, whatever its own.
TIMEOUT="${TEST_TIMEOUT:-900}"
./tools/build.sh -DVOCARIS_BUILD_TESTS=ON -DVOCARIS_TEST_TIMEOUT="$TIMEOUT"
BUILD_DIR="${BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
# A test that mounts an image or attaches a loop device releases it: nothing
# of this run stays mounted or attached under a test's folder (what an earlier
# run on the machine left is not this run's).
held() {
  grep -E ' [^ ]*_tests-[^ /]*/' /proc/mounts | cut -d' ' -f2 || true
  if command -v losetup >/dev/null 2>&1; then losetup -a 2>/dev/null | grep -oE '/[^ ]*_tests-[^ /]*/[^ )]*' || true; fi
}
before="$(held | sort)"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout "$TIMEOUT" -j "$(nproc)" "$@" || status=$?
left="$(comm -13 <(echo "$before") <(held | sort) | sed '/^$/d')"
if [ -n "$left" ]; then
  echo "Left mounted or attached by the tests:"
  echo "$left"
  status=1
fi
exit "$status"
