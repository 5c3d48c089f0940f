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
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout "$TIMEOUT" -j "$(nproc)" "$@"
