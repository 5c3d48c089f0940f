#!/usr/bin/env bash
# Builds the whole suite with the sanitizers and runs every test under them:
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (leaks included), in build-asan/
#   tsan  ThreadSanitizer, in build-tsan/
# Usage: tools/sanitize.sh [asan|tsan|all] [extra ctest arguments, e.g. -R Players]
# Any report from the suite's own code fails the test it came from; the
# suppression files in tools/sanitizers/ hold library noise only, each entry
# with its reason. JOBS (default 4) sets the build and test parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh

WHICH="${1:-all}"
[ $# -gt 0 ] && shift
JOBS="${JOBS:-4}"
ROOT="$(pwd)"
SUPP="$ROOT/tools/sanitizers"
. tools/ccache-env.sh
export QT_QPA_PLATFORM=offscreen

build_and_test() {
  local dir="$1" flags="$2"
  shift 2  # the rest goes to ctest
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOCARIS_BUILD_TESTS=ON -DVOCARIS_TEST_TIMEOUT=900 \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 900 "$@"
}

status=0
if [ "$WHICH" = asan ] || [ "$WHICH" = all ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)"
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:abort_on_error=0"
  export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp"
  build_and_test build-asan \
    "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" "$@" || status=1
fi
if [ "$WHICH" = tsan ] || [ "$WHICH" = all ]; then
  echo "== ThreadSanitizer (build-tsan)"
  # die_after_fork=0: the programs start other programs of the suite (a fork
  # of a process with threads), which ThreadSanitizer otherwise refuses.
  export TSAN_OPTIONS="suppressions=$SUPP/tsan.supp:second_deadlock_stack=1:history_size=4:die_after_fork=0"
  build_and_test build-tsan "-fsanitize=thread -fno-omit-frame-pointer" "$@" || status=1
fi
exit $status
