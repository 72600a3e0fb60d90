#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
ensure_node
build_project
# Before ctest, whose portal-kit suite runs the kit's tests with these packages.
check_portal_kit
cd "$TAMSEL_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$TAMSEL_JOBS"
# Every suite's output, engine suites included, must be free of the windows' tokens,
# and so must an engine suite's with every debug category on.
bash "$TAMSEL_ROOT/scripts/check-log-secrets.sh" "$TAMSEL_BUILD/Testing/Temporary/LastTest.log" \
    "$TAMSEL_BUILD/tests/webview/tst_enginedocuments"
