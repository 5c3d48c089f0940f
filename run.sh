#!/usr/bin/env bash
# Builds the suite and starts one of its programs (default: Vocaris).
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR="${BUILD_DIR:-build}"

PROGRAMS=(Vocaris Plancraft VocarExplorer ReportVocarExplorer AdminVocaris Sonoprobe Netstall VocUnInst)
program="${1:-Vocaris}"
[ $# -gt 0 ] && shift
# Only the program started and what it needs are built, not the tests: the
# training program starts the suite's other programs, so they come with it;
# the example player library comes with every program, for its help pages.
targets="$program"
[ "$program" = Vocaris ] && targets="${PROGRAMS[*]}"
# A first start lays down the shipped databases with their starter material.
targets="$targets VocarMid shipped_bases"
# The training program prepares the local base the others open.
case "$program" in Netstall | VocUnInst) ;; *) [ "$program" = Vocaris ] || targets="$targets Vocaris" ;; esac
BUILD_TARGETS="$targets" ./tools/build.sh
available=()
for p in "${PROGRAMS[@]}"; do
  [ -x "$BUILD_DIR/bin/$p" ] && available+=("$p")
done
if [ -x "$BUILD_DIR/bin/$program" ]; then
  # A machine without a base gets a local one, as an installation would make,
  # whichever program opens it first (the installer makes its own).
  case "$program" in
    Netstall | VocUnInst) ;;
    *) "$BUILD_DIR/bin/Vocaris" --prepare-base || echo "No local base could be prepared." >&2 ;;
  esac
  exec "$BUILD_DIR/bin/$program" "$@"
fi
if [ ${#available[@]} -eq 0 ]; then
  echo "No program of the suite is built yet; nothing to run."
else
  echo "$program is not built. Programs that can be run: ${available[*]}"
fi
exit 0
