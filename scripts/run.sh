#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it from the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
program=build/release/Velmor/Velmor
if [ ! -x "$program" ]; then
  echo "The application shell is not built yet; the libraries are in build/release/Velmor/lib:"
  ls build/release/Velmor/lib
  exit 0
fi
exec "$program" "$@"
