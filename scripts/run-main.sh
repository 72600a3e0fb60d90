#!/usr/bin/env bash
# Builds the plugin and shows what a host sees when it loads it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${TAMSEL_PACKAGES[@]}"
build_project
"$TAMSEL_BUILD/bin/tamsel-inspect" "$TAMSEL_BUILD/plugins/libTamsel.so"
