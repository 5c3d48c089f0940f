#!/usr/bin/env bash
# Builds the suite and starts one of its programs (default: Vocaris).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/vocaris-ccache}"
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/vocaris-ccache"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR"

PROGRAMS=(Vocaris Plancraft VocarExplorer ReportVocarExplorer AdminVocaris Sonoprobe Netstall VocUnInst)
program="${1:-Vocaris}"
[ $# -gt 0 ] && shift
available=()
for p in "${PROGRAMS[@]}"; do
  [ -x "$BUILD_DIR/bin/$p" ] && available+=("$p")
done
if [ -x "$BUILD_DIR/bin/$program" ]; then
  exec "$BUILD_DIR/bin/$program" "$@"
fi
if [ ${#available[@]} -eq 0 ]; then
  echo "No program of the suite is built yet; nothing to run."
else
  echo "$program is not built. Programs that can be run: ${available[*]}"
fi
exit 0
