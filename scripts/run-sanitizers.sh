#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# in build-sanitize/ and runs the whole test suite there. Any report fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
build=$TAMSEL_ROOT/build-sanitize
cmake -S "$TAMSEL_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_SANITIZE=address,undefined \
    -DTAMSEL_TEST_PLATFORM=minimal >/dev/null
cmake --build "$build" --parallel "$(nproc)"

asan=abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$TAMSEL_ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
# The suites that start QtWebEngine run with the leak check off: Chromium leaves its
# process-lifetime objects to the exit, in frames that no suppression could name
# narrowly. Memory errors and undefined behaviour still stop them.
engine='^tst_engine'
ASAN_OPTIONS=detect_leaks=1:$asan ctest --output-on-failure --parallel "$(nproc)" --exclude-regex "$engine"
if ctest -N --tests-regex "$engine" | grep -q 'Total Tests: [1-9]'; then
    ASAN_OPTIONS=detect_leaks=0:$asan ctest --output-on-failure --parallel "$(nproc)" --tests-regex "$engine"
fi
