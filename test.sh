#!/usr/bin/env bash
# Builds the suite and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/build.sh -DVOCARIS_BUILD_TESTS=ON
BUILD_DIR="${BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
# A test that hangs fails after ten minutes instead of holding the run.
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$(nproc)" "$@"
