#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/pelk-builder ]; then
  exec build/pelk-builder "$@"
fi
# Until the window is built, the headless harness serves the commands on this terminal.
exec build/pelk-harness
