#!/usr/bin/env bash
# Takes the README's pictures of the dev host: the traffic inspector with a delivery
# open, and a lesson under --chaos. Each is a lesson script in devhost/lessons/ that
# saves its own picture into docs/images/. Both run under Xvfb as the main command does
# without a display, even when there is one (xvfb-run names its own), so that the pictures come out alike.
# Further arguments go to tamsel-devhost.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
build_project

lessons=$TAMSEL_ROOT/devhost/lessons
mkdir -p "$TAMSEL_ROOT/docs/images"
# Each run ends with its lesson; a failed step fails the command.
run_devhost_headless --script "$lessons/screenshots-traffic.json" --quit-after "$@"
# The seed's reloads and re-deliveries fall while the lesson's changes are on their way.
run_devhost_headless --script "$lessons/screenshots-chaos.json" --chaos "${TAMSEL_CHAOS_SEED:-7}" \
    --quit-after "$@"
echo "Pictures: $TAMSEL_ROOT/docs/images/traffic-panel.png $TAMSEL_ROOT/docs/images/chaos-lesson.png"
