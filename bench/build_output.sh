#!/usr/bin/env bash
# Build output through the harness: a stand-in `npm install` prints N lines (plain, coloured,
# redrawn with carriage returns; npm_flood.c), timed from the drop to the harness's exit with
# the harness's output going to a file, against the same printer writing to a file.
#   [FLOOD_PRINTER=awk] bench/build_output.sh [BUILD_DIR] [RUNS] [LINES...]
#   (default 5 runs, 400000 and 2000000 lines; FLOOD_PRINTER: see npm_flood.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(400000 2000000)
[ -x "$build/pelk-harness" ] || { echo "build_output.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }

scratch=$(mktemp -d /tmp/pelk-output-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
source "$here/npm_flood.sh"

echo "runs: $runs (nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
for lines in "${counts[@]}"; do
  drop_times=()
  child_times=()
  for run in $(seq 1 "$runs"); do
    flood_home "$lines"
    start=$(now)
    "${run_env[@]}" "$build/pelk-harness" \
      <<<"{\"id\":2,\"cmd\":\"drop_files\",\"args\":{\"project\":\"Flood\",\"paths\":[\"$flood_zip\"]}}" >"$scratch/out"
    drop_times+=("$(echo "$(now) - $start" | bc)")
    grep -q '"event":"build-finished".*"status":"success"' "$scratch/out" ||
      { echo "the drop did not succeed:"; tail -3 "$scratch/out"; exit 1; }
    logged=$(grep -c '"event":"build-log"' "$scratch/out")
    [ "$logged" -ge "$lines" ] || { echo "only $logged of $lines lines reached the output"; exit 1; }
    grep -qF "\"line\":\"$(flood_last_line "$lines")\"" "$scratch/out" || { echo "the last line is missing"; exit 1; }

    start=$(now)
    "$flood_printer" "$lines" >"$scratch/child.out"
    child_times+=("$(echo "$(now) - $start" | bc)")
    rm -f "$scratch/out" "$scratch/child.out"
  done
  drop=$(printf '%s\n' "${drop_times[@]}" | median)
  child=$(printf '%s\n' "${child_times[@]}" | median)
  echo "$lines lines: drop to harness exit median ${drop} s; the printer writing to a file median ${child} s;" \
    "speed through the harness $(echo "scale=2; $child / $drop" | bc)x the printer's (goal: at least 0.5x)"
done
