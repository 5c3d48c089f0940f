#!/usr/bin/env bash
# Installs what is missing and builds the suite (Release, Ninja, ccache) into
# $BUILD_DIR (default build/). Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/vocaris-ccache}"
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/vocaris-ccache"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$BUILD_DIR"
