#!/usr/bin/env bash
# Builds everything and runs every test: the C++ tests with CTest, the page's tests with
# Vitest. Installs what the build needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
status=0
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
if [ -f ui/package.json ]; then
  (cd ui && npm test) || status=1
fi
exit $status
