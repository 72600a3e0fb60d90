#!/usr/bin/env bash
# Builds a Release tree of its own and runs the benchmarks; the table at the end gives
# each route over its floor. Extra arguments go to the benchmark program, for example
# --benchmark_filter=PageChange.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
TAMSEL_BUILD=${TAMSEL_BENCH_BUILD:-$TAMSEL_ROOT/build-release}
build_project -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF
"$TAMSEL_BUILD/bin/tamsel-bench" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
