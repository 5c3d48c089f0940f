#!/usr/bin/env bash
# Installs what is missing and builds the suite (Release, Ninja, ccache) into
# $BUILD_DIR (default build/). Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
. tools/ccache-env.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$BUILD_DIR"
