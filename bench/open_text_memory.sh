#!/usr/bin/env bash
# open_text with a large text (MIB MiB of 80-byte lines) through the harness: its peak
# resident set (/usr/bin/time) against the same request line sent to a command that ignores
# its text (get_settings): the harness reading and parsing the line costs that much whatever
# the command; what open_text adds on top is the figure to watch. Median of RUNS runs.
#   bench/open_text_memory.sh [BUILD_DIR] [RUNS] [MIB]   (default 3 runs, 64 MiB)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
mib=${3:-64}
[ -x "$build/pelk-harness" ] || { echo "open_text_memory.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }
source "$here/timing.sh"

scratch=$(mktemp -d /tmp/pelk-open-text-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/.config" "$scratch/run" "$scratch/tmp" "$scratch/standin"
chmod 700 "$scratch/run"
python3 - "$scratch" "$mib" <<'PY'
import sys
line = "x" * 78 + "\\r\\n"   # 80 bytes of text as JSON writes it: CR LF escaped
count = int(sys.argv[2]) * 1024 * 1024 // 80
for cmd, name in (("open_text", "request"), ("get_settings", "ignored")):
    with open(sys.argv[1] + "/" + name, "w") as f:
        f.write('{"id":1,"cmd":"%s","args":{"name":"big","text":"' % cmd)
        for _ in range(count // 1024):
            f.write(line * 1024)
        f.write('"}}\n')
PY

# Peak resident KiB of the harness given the request file on standard input.
peak_kib() {
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run" \
    TMPDIR="$scratch/tmp" STANDIN_DIR="$scratch/standin" PATH="$build/standins:/usr/bin:/bin" \
    /usr/bin/time -f %M -o "$scratch/peak" "$build/pelk-harness" <"$1" >"$scratch/out"
  cat "$scratch/peak"
}

echo '{"id":1,"cmd":"get_settings","args":{}}' >"$scratch/idle"
echo "runs: $runs (nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
idle=()
ignored=()
peaks=()
times=()
for run in $(seq 1 "$runs"); do
  idle+=("$(peak_kib "$scratch/idle")")
  ignored+=("$(peak_kib "$scratch/ignored")")
  start=$(now)
  peaks+=("$(peak_kib "$scratch/request")")
  times+=("$(echo "$(now) - $start" | bc)")
  grep -q '"ok":true' "$scratch/out" || { echo "open_text failed:"; head -c 300 "$scratch/out"; exit 1; }
done
idle_kib=$(printf '%s\n' "${idle[@]}" | median)
ignored_kib=$(printf '%s\n' "${ignored[@]}" | median)
peak=$(printf '%s\n' "${peaks[@]}" | median)
echo "idle harness: peak $((idle_kib / 1024)) MiB"
echo "the same line to get_settings: peak $((ignored_kib / 1024)) MiB"
echo "open_text of $mib MiB: peak $((peak / 1024)) MiB, $(((peak - ignored_kib) / 1024)) MiB above the line's own cost," \
  "$(printf '%s\n' "${times[@]}" | median) s (runs: $(printf '%s ' "${peaks[@]}" | sed 's/ $//') KiB)"
echo "written: $(stat -c %s "$scratch/run/pelk-builder-logs/big.txt") bytes"
