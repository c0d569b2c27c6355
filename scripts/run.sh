#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it from the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec build/release/Velmor/Velmor "$@"
