#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# in build-sanitize/ and runs the whole test suite there. Any report fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
build=$TAMSEL_ROOT/build-sanitize
cmake -S "$TAMSEL_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_SANITIZE=address,undefined \
    -DTAMSEL_TEST_PLATFORM=minimal >/dev/null
cmake --build "$build" --parallel "$TAMSEL_JOBS"

asan=abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$TAMSEL_ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"

# The stress suites allocate millions of times: they keep the fast unwinder, which
# their platform (minimal) allows. Every other suite records whole stacks, so that a
# suppression can name the one Qt start-up frame whose objects offscreen never frees.
run() { ctest --output-on-failure --parallel "$TAMSEL_JOBS" "$@"; }
ASAN_OPTIONS=detect_leaks=1:$asan run --label-regex stress
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:$asan run --label-exclude 'stress|display'
# Suites that start QtWebEngine (the ones that need an X display) run with the leak
# check off: Chromium leaves its process-lifetime objects to the exit, in frames no
# suppression could name narrowly. Memory errors and undefined behaviour still stop them.
if [ -n "$(ctest -N --label-regex display | grep -E '^ +Test +#')" ]; then
    ASAN_OPTIONS=detect_leaks=0:$asan run --label-regex display
fi
