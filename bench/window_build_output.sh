#!/usr/bin/env bash
# Build output through the real window under Xvfb: a zip dropped on the page, a stand-in
# `npm install` printing N lines (npm_flood.c), timed from the drop until the page's log shows
# the last line, against the same printer writing to a file. Also reports the longest stall
# of the window's main loop meanwhile (goal: never over 100 ms). The build is cancelled once
# the page has shown the last line.
#   [FLOOD_PRINTER=awk] [PROGRAM=path] bench/window_build_output.sh [BUILD_DIR] [RUNS] [LINES...]
#   (default 3 runs, 400000 and 2000000 lines; FLOOD_PRINTER: see npm_flood.sh; PROGRAM: another
#   test build of the window program, to compare; by default BUILD_DIR/pelk-builder-test, the
#   window with the test hooks that this script drives it through)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(400000 2000000)
program="${PROGRAM:-$build/pelk-builder-test}"
[ -x "$program" ] || { echo "window_build_output.sh: $program not found; build it first" >&2; exit 1; }

scratch=$(mktemp -d /tmp/pelk-window-output-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
source "$here/npm_flood.sh"

json_text() { printf '%s' "$1" | python3 -c 'import json, sys; print(json.dumps(sys.stdin.read()))'; }

# Runs in the page: drops the zip on the drop zone as the window would, then watches the log.
# Reports the seconds until the log shows the last line, the main loop's longest stall, the
# page's own longest stall (ms), the lines the log shows and how the build ended.
write_script() {
  cat >"$scratch/measure.js" <<JS
(async () => {
  const invoke = (command, args) => window.__PELK__.invoke(command, args || {});
  const report = (text) => invoke("test:print", { text });
  const until = async (what, test, ms) => {
    const end = performance.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (performance.now() > end) throw new Error("timed out waiting for " + what);
      await new Promise((r) => setTimeout(r, 5));
    }
  };
  try {
    if (document.readyState !== "complete") await new Promise((r) => window.addEventListener("load", r));
    await until("the project", () => [...document.querySelectorAll(".proj.sel .name")].some((e) => e.textContent === "Flood"), 30000);
    const zone = await until("the drop zone", () => document.querySelector("[data-drop=newbuild]"), 30000);
    const finished = new Promise((r) => window.__PELK__.listen("build-finished", (e) => r(e.payload)));
    await new Promise((r) => setTimeout(r, 500));
    const box = zone.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    await invoke("test:latency", { reset: 1 });
    let pageStall = 0, lastTick = performance.now(), ticking = true;
    const tick = () => {
      const now = performance.now();
      pageStall = Math.max(pageStall, now - lastTick);
      lastTick = now;
      if (ticking) setTimeout(tick, 0);
    };
    tick();
    const started = performance.now();
    await invoke("test:drop", { type: "drop", paths: [$(json_text "$flood_zip")], x: Math.round((box.left + box.width / 2) * scale), y: Math.round((box.top + box.height / 2) * scale) });
    const last = $(json_text "$1");
    // Only the log's last node is read: reading the whole text every few milliseconds would
    // cost the page more than the log itself.
    await until("the last line in the log", () => {
      const end = document.querySelector("pre.log")?.lastChild;
      return end && end.textContent.endsWith(last);
    }, 900000);
    const took = (performance.now() - started) / 1000;
    ticking = false;
    const worst = await invoke("test:latency", {});
    const shown = document.querySelector("pre.log").textContent.split("\\n").length;
    await invoke("cancel_build");
    const meta = await finished;
    report("result " + took.toFixed(3) + " " + worst.toFixed(1) + " " + pageStall.toFixed(0) + " " + shown + " " + meta.status);
  } catch (error) {
    report("failed " + error);
  }
  await invoke("test:quit");
})();
JS
}

echo "runs: $runs (nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
for lines in "${counts[@]}"; do
  write_script "$(flood_last_line "$lines")"
  window_times=()
  stalls=()
  page_stalls=()
  child_times=()
  for run in $(seq 1 "$runs"); do
    flood_home "$lines" PELK_FLOOD_HOLD=1
    result=$(PELK_TEST_SCRIPT="$scratch/measure.js" PELK_REPORT_LOOP_LATENCY=1 \
      timeout 1000 bash "$here/../tests/window/with_display.sh" "${run_env[@]}" "$program" 2>/dev/null |
      grep -e "^result " -e "^failed " || true)
    case $result in
      "result "*) ;;
      *) echo "run $run: ${result:-the window reported nothing}"; exit 1 ;;
    esac
    read -r _ took worst page_stall shown status <<<"$result"
    expected=$((lines < 4000 ? lines : 4000))
    [ "$shown" -ge "$expected" ] && [ "$status" = cancelled ] ||
      { echo "run $run: the log showed $shown lines (expected at least $expected), the build ended $status"; exit 1; }
    window_times+=("$took")
    stalls+=("$worst")
    page_stalls+=("$page_stall")

    start=$(now)
    "$flood_printer" "$lines" >"$scratch/child.out"
    child_times+=("$(echo "$(now) - $start" | bc)")
    rm -f "$scratch/child.out"
  done
  window=$(printf '%s\n' "${window_times[@]}" | median)
  child=$(printf '%s\n' "${child_times[@]}" | median)
  stall=$(printf '%s\n' "${stalls[@]}" | median)
  worst_stall=$(printf '%s\n' "${stalls[@]}" | sort -n | tail -1)
  page_stall=$(printf '%s\n' "${page_stalls[@]}" | median)
  echo "$lines lines: drop until the page's log shows the last line median ${window} s; the printer writing to a file" \
    "median ${child} s; speed through the window $(echo "scale=3; $child / $window" | bc)x the printer's (goal: at least 0.5x);" \
    "longest main loop stall median ${stall} ms, worst ${worst_stall} ms (goal: at most 100 ms);" \
    "the page's longest stall median ${page_stall} ms"
done
