#!/bin/sh
# Builds and runs the step runner benchmark: 2,000,000 lines, median of 5 runs each way.
set -e
build=${1:-/tmp/build-bench}
cmake -S "$(dirname "$0")/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELK_WITH_PAGE=OFF >/dev/null
cmake --build "$build" --target pelk-step-runner-bench
"$build/pelk-step-runner-bench" 2000000 5
