#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang's libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, in build-fuzz/, and runs each for a while,
# starting from its committed corpus.
#
#   tools/fuzz.sh                          every target, 60 s each
#   tools/fuzz.sh -t 600 rhythm_exchange   the named targets (with or without
#                                          the fuzz_ prefix), 600 s each
#   tools/fuzz.sh -l                       lists the targets
#
# A crash (or leak, hang, sanitizer report) is saved as
# $FUZZ_OUT/<target>/crashes/<kind>-<hash>, the run's log in
# $FUZZ_OUT/<target>/log.txt, and the script ends non-zero, naming the
# inputs; a slow input is saved there too, and told, but is no fault. Replay one with
# build-fuzz/bin/fuzz_<target> <input>; once mended, copy it into
# fuzz/corpus/<target>/. New inputs the runs find are kept in
# $FUZZ_OUT/<target>/found/ (not in the committed corpus).
#
# Environment: FUZZ_OUT (default build-fuzz/fuzz-runs), BUILD_DIR (default
# build-fuzz), FUZZ_INPUT_TIMEOUT (seconds one input may take, default 60),
# FUZZ_ARGS (more libFuzzer options).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

usage() { sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; }

seconds=60
list=0
while getopts "t:lh" option; do
  case "$option" in
    t) seconds="$OPTARG" ;;
    l) list=1 ;;
    *) usage; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: -t takes a number of seconds, not '$seconds'" >&2
  exit 2
fi

# The targets are the sources fuzz/<name>_fuzz.cpp.
all=()
for source in fuzz/*_fuzz.cpp; do
  name="$(basename "$source" _fuzz.cpp)"
  all+=("$name")
done
if [ "$list" = 1 ]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi

targets=()
if [ $# -eq 0 ]; then
  targets=("${all[@]}")
else
  for wanted in "$@"; do
    name="${wanted#fuzz_}"
    if [ ! -f "fuzz/${name}_fuzz.cpp" ]; then
      echo "fuzz.sh: no fuzz target '$wanted' (tools/fuzz.sh -l lists them)" >&2
      exit 2
    fi
    targets+=("$name")
  done
fi

VOCARIS_FUZZ=ON ./tools/install-deps.sh
. tools/ccache-env.sh
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
FUZZ_OUT="${FUZZ_OUT:-$BUILD_DIR/fuzz-runs}"
case "$FUZZ_OUT" in /*) ;; *) FUZZ_OUT="$ROOT/$FUZZ_OUT" ;; esac

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOCARIS_FUZZ=ON -DVOCARIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target "${targets[@]/#/fuzz_}"

SUPP="$ROOT/tools/sanitizers"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp"
export QT_QPA_PLATFORM=offscreen

failed=()
for name in "${targets[@]}"; do
  out="$FUZZ_OUT/$name"
  mkdir -p "$out/found" "$out/crashes"
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "== fuzz_$name: ${seconds} s (log: $out/log.txt)"
  touch "$out/.start"
  status=0
  # shellcheck disable=SC2086  # FUZZ_ARGS is a list of options
  "$BUILD_DIR/bin/fuzz_$name" -max_total_time="$seconds" -timeout="${FUZZ_INPUT_TIMEOUT:-60}" \
    -artifact_prefix="$out/crashes/" -print_final_stats=1 ${FUZZ_ARGS:-} \
    "$out/found" ${seeds:+"$seeds"} >"$out/log.txt" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|Done [0-9]+ runs)' "$out/log.txt" | tail -1 || true
  # Inputs saved by this run only: those of earlier runs stay for replay.
  # A slow unit (one input past ten seconds, often a loaded machine) is told,
  # not counted as a fault; a hang past FUZZ_INPUT_TIMEOUT is a fault.
  mapfile -t crashes < <(find "$out/crashes" -type f -newer "$out/.start" ! -name 'slow-unit-*')
  mapfile -t slow < <(find "$out/crashes" -type f -newer "$out/.start" -name 'slow-unit-*')
  for s in "${slow[@]}"; do echo "   slow input (not a fault): $s"; done
  if [ "$status" -ne 0 ] || [ ${#crashes[@]} -gt 0 ]; then
    echo "   fuzz_$name FAILED (status $status):"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$out/log.txt" | head -5 | sed 's/^/     /' || true
    for c in "${crashes[@]}"; do echo "     input: $c"; done
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "No fault found in ${#targets[@]} target(s), ${seconds} s each."
