#!/usr/bin/env bash
# Builds the plugin and its tests for 32-bit x86 Linux in build-i386/ (the i686 cross
# compiler and Debian's i386 Qt) and runs the tests there; i386 programs run on an
# amd64 kernel as they are. The web engine flavour and its suites are not built:
# there is no i386 QtWebEngine to build them with, and none is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "The i386 architecture is not enabled. As root, run:" >&2
        echo "  sudo dpkg --add-architecture i386" >&2
        echo "  sudo apt-get update" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${TAMSEL_I386_PACKAGES[*]}" >&2
        echo "then run this command again." >&2
        exit 1
    fi
    echo "Enabling the i386 architecture"
    dpkg --add-architecture i386
fi
ensure_packages "${TAMSEL_PACKAGES[@]}" "${TAMSEL_I386_PACKAGES[@]}"

build=$TAMSEL_ROOT/build-i386
cmake -S "$TAMSEL_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$TAMSEL_ROOT/cmake/i386-linux-gnu.cmake" >/dev/null
cmake --build "$build" --parallel "$TAMSEL_JOBS"
# The module must really be a 32-bit one.
readelf -h "$build/plugins/libTamsel.so" | grep -q 'Class:[[:space:]]*ELF32' \
    || { echo "libTamsel.so in $build is not a 32-bit library" >&2; exit 1; }
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$TAMSEL_JOBS"
