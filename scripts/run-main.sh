#!/usr/bin/env bash
# Builds everything and starts the dev host: a classroom with one teacher and two
# students on the bundled demo portal. With a display it stays open for you; without
# one it plays the demo lesson under Xvfb, saves a screenshot and exits with the
# lesson's outcome. Further arguments go to tamsel-devhost.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
build_project

if [ -n "${DISPLAY:-}" ]; then
    exec "$TAMSEL_DEVHOST" --settings "$TAMSEL_CLASSROOM" --students 2 --start "$@"
fi

screenshot=${TAMSEL_SCREENSHOT:-$TAMSEL_BUILD/devhost-lesson.png}
run_devhost_headless --script "$TAMSEL_ROOT/devhost/lessons/demo.json" \
    --screenshot "$screenshot" --quit-after --print-traffic "$@"
echo "Screenshot of the lesson: $screenshot"
