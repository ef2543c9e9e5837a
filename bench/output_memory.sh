#!/usr/bin/env bash
# The harness's peak memory while a stand-in `npm install` prints output that never ends a
# line: MIB_UNENDED MiB without a line end, and MIB_REDRAWN MiB of a progress bar redrawn with
# carriage returns only (long_output.c). Peak resident set size (/usr/bin/time), median of
# RUNS runs, set against the idle harness. Goal: a few MiB above idle for both.
#   bench/output_memory.sh [BUILD_DIR] [RUNS] [MIB_UNENDED] [MIB_REDRAWN]
#   (default 3 runs, 512 and 256 MiB)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
mib_unended=${3:-512}
mib_redrawn=${4:-256}
[ -x "$build/pelk-harness" ] || { echo "output_memory.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }

scratch=$(mktemp -d /tmp/pelk-memory-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
source "$here/npm_flood.sh"
cc -O2 -o "$scratch/long-output" "$here/long_output.c"

# Peak resident KiB of the harness given the request on standard input; its output in $scratch/out.
peak_kib() {
  /usr/bin/time -f %M -o "$scratch/peak" "${run_env[@]}" "$build/pelk-harness" <<<"$1" >"$scratch/out"
  cat "$scratch/peak"
}

drop="{\"id\":2,\"cmd\":\"drop_files\",\"args\":{\"project\":\"Flood\",\"paths\":[\"$flood_zip\"]}}"
echo "runs: $runs (nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
idle=()
for run in $(seq 1 "$runs"); do
  flood_home 0
  idle+=("$(peak_kib '{"id":2,"cmd":"get_settings","args":{}}')")
done
idle_kib=$(printf '%s\n' "${idle[@]}" | median)
echo "idle harness: peak $((idle_kib / 1024)) MiB"

for mode in unended redrawn; do
  mib=$mib_unended
  [ $mode = unended ] || mib=$mib_redrawn
  peaks=()
  for run in $(seq 1 "$runs"); do
    flood_home "$mib" PELK_FLOOD_PRINTER="$scratch/long-output" LONG_OUTPUT=$mode
    peaks+=("$(peak_kib "$drop")")
    grep -q '"event":"build-finished".*"status":"success"' "$scratch/out" ||
      { echo "the drop did not succeed:"; tail -c 300 "$scratch/out"; exit 1; }
    if [ $mode = redrawn ]; then
      grep -qF '"line":"progress done"' "$scratch/out" || { echo "the last redraw is missing"; exit 1; }
    fi
    pieces=$(grep -c '"event":"build-log".*"line":"abcdefghij' "$scratch/out" || true)
    rm -f "$scratch/out"
  done
  peak=$(printf '%s\n' "${peaks[@]}" | median)
  detail=""
  [ $mode = redrawn ] || detail=" (logged as $pieces line(s))"
  echo "$mib MiB $mode$detail: peak $((peak / 1024)) MiB, $(((peak - idle_kib) / 1024)) MiB above idle" \
    "(runs: $(printf '%s ' "${peaks[@]}" | sed 's/ $//') KiB)"
done
