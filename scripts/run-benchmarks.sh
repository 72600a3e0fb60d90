#!/usr/bin/env bash
# Builds a Release tree of its own and runs the benchmarks; the table at the end gives
# each route over its floor. Extra arguments go to the benchmark programs, for example
# --benchmark_filter=PageChange. Where the web engine flavour is built, the host-delivery
# routes run again with it, and the page-to-page latency follows, under a virtual X server,
# then the route through the dev host with its pages in the engine and in browser tabs.
# Where hiredis is found, the lesson's fan-out over a redis-server of its own comes last:
# one teacher and 200 students in 4 processes, in turns over the default user, the roles'
# own users and those users over TLS (its options: tamsel-broker-load --help).
# TAMSEL_BENCH_CORES (a taskset list, e.g. 10-14) pins every program to those cores;
# the cores and the load average are printed before each program either way.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
TAMSEL_BUILD=${TAMSEL_BENCH_BUILD:-$TAMSEL_ROOT/build-release}
build_project -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF

pinned=()
if [ -n "${TAMSEL_BENCH_CORES:-}" ]; then
    if ! [[ $TAMSEL_BENCH_CORES =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; then
        echo "TAMSEL_BENCH_CORES takes a list of cores as taskset -c does (10-14 or 1,3,5), not '$TAMSEL_BENCH_CORES'" >&2
        exit 2
    fi
    pinned=(taskset -c "$TAMSEL_BENCH_CORES")
fi
# Where and under what load the next program runs, for the figures it gives.
announce() {
    echo "::: $1 on cores $("${pinned[@]}" bash -c 'taskset -cp $$' | sed 's/.*: //'), load average$(uptime | sed 's/.*load average://')"
}

announce tamsel-bench
"${pinned[@]}" "$TAMSEL_BUILD/bin/tamsel-bench" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"

if [ -x "$TAMSEL_BUILD/bin/tamsel-bench-engine" ]; then
    echo
    announce tamsel-bench-engine
    QT_QPA_PLATFORM=xcb "${pinned[@]}" xvfb-run -a "$TAMSEL_BUILD/bin/tamsel-bench-engine" \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
fi
if [ -x "$TAMSEL_BUILD/bin/tamsel-latency" ]; then
    echo
    announce tamsel-latency
    QT_QPA_PLATFORM=xcb "${pinned[@]}" xvfb-run -a "$TAMSEL_BUILD/bin/tamsel-latency"
fi
# The route from a teacher page to a student page through the dev host, its pages in the
# engine and in browser tabs, with the portal kit's client (its packages from the lock file).
if [ -x "$TAMSEL_BUILD/bin/tamsel-devhost" ]; then
    echo
    ensure_node
    (cd "$TAMSEL_ROOT/portal-kit" && npm ci --no-audit --no-fund --loglevel=error)
    announce "the route through the dev host, engine and browsers"
    TAMSEL_DEVHOST=$TAMSEL_BUILD/bin/tamsel-devhost "${pinned[@]}" node "$TAMSEL_ROOT/portal-kit/bench/route.mjs" 5
fi
if [ -x "$TAMSEL_BUILD/bin/tamsel-broker-load" ]; then
    echo
    announce tamsel-broker-load
    "${pinned[@]}" "$TAMSEL_BUILD/bin/tamsel-broker-load"
fi
