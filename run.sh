#!/usr/bin/env bash
# Builds the suite and starts one of its programs (default: Vocaris).
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR="${BUILD_DIR:-build}"

PROGRAMS=(Vocaris Plancraft VocarExplorer ReportVocarExplorer AdminVocaris Sonoprobe Netstall VocUnInst)
program="${1:-Vocaris}"
[ $# -gt 0 ] && shift
# Only the program started and what it needs are built, not the tests: the
# training program starts the suite's other programs, so they come with it.
targets="$program"
# A first start lays down the shipped databases with their starter material.
[ "$program" = Vocaris ] && targets="${PROGRAMS[*]} shipped_bases"
BUILD_TARGETS="$targets" ./tools/build.sh
available=()
for p in "${PROGRAMS[@]}"; do
  [ -x "$BUILD_DIR/bin/$p" ] && available+=("$p")
done
if [ -x "$BUILD_DIR/bin/$program" ]; then
  # A machine without a base gets a local one, as an installation would make.
  if [ "$program" = Vocaris ]; then
    "$BUILD_DIR/bin/Vocaris" --prepare-base || echo "No local base could be prepared." >&2
  fi
  exec "$BUILD_DIR/bin/$program" "$@"
fi
if [ ${#available[@]} -eq 0 ]; then
  echo "No program of the suite is built yet; nothing to run."
else
  echo "$program is not built. Programs that can be run: ${available[*]}"
fi
exit 0
