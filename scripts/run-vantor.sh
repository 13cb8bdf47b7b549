#!/usr/bin/env bash
# Sets up, builds and starts vantor from the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --build-dir build/release
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=xcb # the character windows need screen coordinates: run through XWayland
fi
exec build/release/apps/vantor/vantor "$@"
