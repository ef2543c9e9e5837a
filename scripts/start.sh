#!/usr/bin/env bash
# Builds the program (and the page it embeds) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the program and its page: the tests and benchmarks are the test command's.
cmake --build build --target pelk-builder -j "$(nproc)"
exec build/pelk-builder "$@"
