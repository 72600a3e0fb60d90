#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan and UBSan on) and runs each one for
# a bounded time on a scratch copy of its seeds, so the repository is left as it is.
# Any finding fails the run; its input is kept under build-fuzz/findings/.
#
#   bash scripts/run-fuzz.sh [SECONDS [HARNESS...]]
#
# SECONDS per harness: 30 by default, at most 60. HARNESS: names under fuzz/corpus/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=${1:-30}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$seconds" -gt 60 ]; then
    echo "SECONDS must be a whole number from 1 to 60, not '$seconds'" >&2
    exit 2
fi
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    for dir in "$TAMSEL_ROOT"/fuzz/corpus/*/; do
        harnesses+=("$(basename "$dir")")
    done
fi

ensure_packages "${TAMSEL_PACKAGES[@]}" "${TAMSEL_FUZZ_PACKAGES[@]}"
build=$TAMSEL_ROOT/build-fuzz
CC=clang CXX=clang++ cmake -S "$TAMSEL_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMSEL_BUILD_FUZZERS=ON -DTAMSEL_SANITIZE=address,undefined -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzzers --parallel "$TAMSEL_JOBS"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Harnesses whose JSON soon repeats a key where Qt 5.15's parser leaks: their stacks are
# unwound whole, so that lsan.supp's Qt frame matches. That costs a harness about a
# tenth of its speed, which the others keep.
whole_stacks=(recording)
export LSAN_OPTIONS=suppressions=$TAMSEL_ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One harness: its outcome in $work/<harness>/outcome, its report printed at the end.
fuzz_one() {
    local harness=$1
    local seeds=$TAMSEL_ROOT/fuzz/corpus/$harness
    mkdir -p "$work/$harness/corpus" "$work/$harness/artifacts"
    cp "$seeds"/* "$work/$harness/corpus/"
    local log=$work/$harness/log
    local asan=$ASAN_OPTIONS
    if [[ " ${whole_stacks[*]} " == *" $harness "* ]]; then
        asan+=:fast_unwind_on_malloc=0
    fi
    if ASAN_OPTIONS=$asan "$build/fuzzers/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$harness/artifacts/" \
        "$work/$harness/corpus" >"$log" 2>&1; then
        echo passed >"$work/$harness/outcome"
    else
        echo failed >"$work/$harness/outcome"
    fi
}

for harness in "${harnesses[@]}"; do
    if [ ! -d "$TAMSEL_ROOT/fuzz/corpus/$harness" ]; then
        echo "no harness named '$harness'" >&2
        exit 2
    fi
done

# Two at a time: a CI machine may have two cores, and each harness uses one.
failed=()
for ((i = 0; i < ${#harnesses[@]}; i += 2)); do
    pair=("${harnesses[@]:i:2}")
    for harness in "${pair[@]}"; do
        fuzz_one "$harness" &
    done
    wait
    for harness in "${pair[@]}"; do
        echo "== fuzz_$harness for ${seconds}s"
        log=$work/$harness/log
        if [ "$(cat "$work/$harness/outcome")" = passed ]; then
            grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$log" || true
        else
            tail -n 60 "$log"
            findings=$build/findings/$harness
            mkdir -p "$findings"
            cp "$work/$harness/artifacts"/* "$findings/" 2>/dev/null || true
            echo "fuzz_$harness found a fault; its input is in $findings." >&2
            echo "Fix it, then add the input under fuzz/regressions/$harness/ so the tests replay it." >&2
            failed+=("$harness")
        fi
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Findings in: ${failed[*]}" >&2
    exit 1
fi
echo "No findings in ${#harnesses[@]} harnesses (${seconds}s each)."
