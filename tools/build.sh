#!/usr/bin/env bash
# Installs what is missing and builds the suite (Release, Ninja, ccache) into
# $BUILD_DIR (default build/). Extra arguments go to the CMake configure step.
# BUILD_TARGETS (space-separated) builds only those targets (and what they
# need); a name that is not a target of the build is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
. tools/ccache-env.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
if [ -n "${BUILD_TARGETS:-}" ]; then
  known="$(cmake --build "$BUILD_DIR" --target help 2>/dev/null | sed -n 's/: phony$//p')"
  targets=()
  for t in $BUILD_TARGETS; do
    grep -qxF "$t" <<<"$known" && targets+=("$t")
  done
  if [ ${#targets[@]} -gt 0 ]; then cmake --build "$BUILD_DIR" --target "${targets[@]}"; fi
else
  cmake --build "$BUILD_DIR"
fi
