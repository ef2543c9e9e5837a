#!/usr/bin/env bash
# How long the window's main loop is blocked at worst while a stand-in build step floods
# the page with "build-log" lines (default 10,000 a second for 10 seconds). Runs the window's
# test build (pelk-builder-test, whose hooks drive it) under Xvfb; goal: never more than 100 ms.
#   bench/window_flood.sh [BUILD_DIR] [LINES_PER_SECOND] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=${1:-$here/../build}
per_second=${2:-10000}
seconds=${3:-10}
program="$build_dir/pelk-builder-test"
[ -x "$program" ] || { echo "window_flood.sh: $program not found; build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/home/Documents" "$work/tmp"
cat >"$work/flood.js" <<JS
(async () => {
  const invoke = (command, args) => window.__PELK__.invoke(command, args || {});
  const print = (text) => invoke("test:print", { text });
  try {
    if (document.readyState !== "complete") await new Promise((r) => window.addEventListener("load", r));
    await new Promise((r) => setTimeout(r, 1000));
    let lines = 0;
    await window.__PELK__.listen("build-log", () => lines++);
    const finished = new Promise((r) => window.__PELK__.listen("build-finished", () => r()));
    await invoke("test:latency", { reset: 1 });
    const started = performance.now();
    await invoke("test:build", { lines: ${per_second} * ${seconds}, perSecond: ${per_second} });
    await finished;
    const took = (performance.now() - started) / 1000;
    const worst = await invoke("test:latency", {});
    print("lines received by the page: " + lines + " in " + took.toFixed(1) + " s");
    print("worst main loop lateness during the flood: " + worst.toFixed(1) + " ms");
  } catch (error) {
    print("flood failed: " + error);
  }
  await invoke("test:quit");
})();
JS

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents" TMPDIR="$work/tmp" \
PELK_TEST_SCRIPT="$work/flood.js" PELK_REPORT_LOOP_LATENCY=1 \
  timeout $((seconds + 60)) bash "$here/../tests/window/with_display.sh" "$program" 2>&1 |
  grep -v -e "fd limit" -e "a11y" -e "atspi" -e "SpiRegistry" || true
