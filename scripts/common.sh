# Shared by the scripts in this folder: the Debian packages the project needs, and the build.
# shellcheck shell=bash

TAMSEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAMSEL_BUILD=${TAMSEL_BUILD:-$TAMSEL_ROOT/build}
# How many jobs a build, and a test run, start at once: every core unless told.
TAMSEL_JOBS=${TAMSEL_JOBS:-$(nproc)}
if ! [[ $TAMSEL_JOBS =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "TAMSEL_JOBS takes a whole number of jobs from 1, not '$TAMSEL_JOBS'" >&2
    exit 2
fi

# Qt warns on stderr when there is no runtime folder: give the programs a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$TAMSEL_BUILD/xdg-runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

# Everything the native build and its tests need.
TAMSEL_PACKAGES=(cmake make g++ pkg-config qtbase5-dev libbenchmark-dev)
# The web engine flavour of the web view, and its tests under a virtual X server.
TAMSEL_PACKAGES+=(qtwebengine5-dev libqt5webchannel5-dev xvfb xauth)
# Certificates the tests make with openssl: a portal over https, a lesson over TLS.
TAMSEL_PACKAGES+=(openssl)
# A lesson across machines: hiredis for its reply parser, and the broker its tests start.
TAMSEL_PACKAGES+=(libhiredis-dev redis-server redis-tools)
# A student's link cut by the test: its own network namespace, its packets dropped.
TAMSEL_PACKAGES+=(iproute2 nftables)
# A JUnit reader as CI systems have one, for the tests of the dev host's reports.
TAMSEL_PACKAGES+=(python3 python3-junitparser)
# Pages in browser tabs: the pages' sockets (QtWebSockets), their http server
# (cpp-httplib), and the browsers the portal kit's lesson tests drive.
TAMSEL_PACKAGES+=(libqt5websockets5-dev libcpp-httplib-dev chromium firefox-esr)
# The portal kit: its type checks and tests, with its npm packages from the lock file.
TAMSEL_NODE_PACKAGES=(nodejs npm)
# The fuzz build: clang with libFuzzer and its sanitizer runtimes.
TAMSEL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The 32-bit build (needs the i386 architecture enabled in dpkg).
TAMSEL_I386_PACKAGES=(g++-i686-linux-gnu qtbase5-dev:i386)

# Installs the packages that are missing: with apt-get when run as root, otherwise
# it prints the command to run and stops.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing missing Debian packages: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root, then run this command again:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
}

# Node and npm from Debian's packages, unless the machine already runs both (a Node of
# another source conflicts with Debian's npm, which is then not installed).
ensure_node() {
    if command -v node >/dev/null && command -v npm >/dev/null; then
        return 0
    fi
    ensure_packages "${TAMSEL_NODE_PACKAGES[@]}"
}

# The portal kit's packages, exactly as its lock file names them, and its type checks.
check_portal_kit() {
    (cd "$TAMSEL_ROOT/portal-kit" && npm ci --no-audit --no-fund --loglevel=error && npm run --silent check)
}

build_project() {
    cmake -S "$TAMSEL_ROOT" -B "$TAMSEL_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$TAMSEL_BUILD" --parallel "$TAMSEL_JOBS"
}

# The dev host as the main command runs it: the program and the example classroom.
TAMSEL_DEVHOST=$TAMSEL_BUILD/bin/tamsel-devhost
TAMSEL_CLASSROOM=$TAMSEL_ROOT/devhost/classroom.example.json

# Runs the dev host with two students under a virtual X server of its own, as the main
# command does without a display. Arguments go to tamsel-devhost.
run_devhost_headless() {
    QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu} \
        xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$TAMSEL_DEVHOST" --settings "$TAMSEL_CLASSROOM" --students 2 "$@"
}
