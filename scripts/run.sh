#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it from the build tree, on the
# desktop session this shell belongs to (DISPLAY or WAYLAND_DISPLAY). Arguments go to the
# program ("-TraceStartup YES" turns a trace key on for this run).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target Velmor
exec build/release/Velmor/Velmor "$@"
