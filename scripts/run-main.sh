#!/usr/bin/env bash
# Builds everything and starts the dev host: a classroom with one teacher and two
# students on the bundled demo portal. With a display it stays open for you; without
# one it plays the demo lesson under Xvfb, saves a screenshot and exits with the
# lesson's outcome. Further arguments go to tamsel-devhost; with a portal of your own
# (--portal, --teacher-portal, --student-portal, --serve) the demo's lesson, which drives the demo
# portal's page, is left out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

own_portal=
for arg in "$@"; do
    case $arg in
    --portal | --portal=* | --teacher-portal | --teacher-portal=* | --student-portal | --student-portal=* | --serve | --serve=*)
        own_portal=${arg%%=*}
        ;;
    esac
done

ensure_packages "${TAMSEL_PACKAGES[@]}"
build_project

if [ -n "${DISPLAY:-}" ]; then
    exec "$TAMSEL_DEVHOST" --settings "$TAMSEL_CLASSROOM" --students 2 --start "$@"
fi

screenshot=${TAMSEL_SCREENSHOT:-$TAMSEL_BUILD/devhost-lesson.png}
demo=(--script "$TAMSEL_ROOT/devhost/lessons/demo.json")
if [ -n "$own_portal" ]; then
    echo "run-main.sh: $own_portal names a portal of your own, so the demo's lesson script is left out;" \
        "give --script FILE to play a lesson of yours" >&2
    demo=()
fi
started=$(date +%s)
run_devhost_headless "${demo[@]}" --screenshot "$screenshot" --quit-after --print-traffic "$@"
# A script of your own may take no picture: name only one this run wrote.
if [ -f "$screenshot" ] && [ "$(stat -c %Y "$screenshot")" -ge "$started" ]; then
    echo "Screenshot of the lesson: $screenshot"
fi
