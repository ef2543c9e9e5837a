#!/usr/bin/env bash
# Times our zip extraction against bsdtar and 7-Zip on three archives: 20,000 small deflate
# files, one 1 GiB file with deflate, and the same file with Deflate64. Prints median times,
# the ratios (ours / theirs; lower is better) and each tool's peak memory.
# Usage: bench/zip_extract.sh [BUILD_DIR] [RUNS]
# The archives are built once under ${BENCH_DIR:-/tmp/pelk-zip-bench} (about 2 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-5}"
ours="$(realpath "$build")/pelk-extract-bench"
work="${BENCH_DIR:-/tmp/pelk-zip-bench}"
[ -x "$ours" ] || { echo "build $ours first (cmake --build $build --target pelk-extract-bench)" >&2; exit 1; }
for tool in bsdtar 7zz zip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
mkdir -p "$work"

small="$work/small-files.zip"
big_deflate="$work/big-deflate.zip"
big_deflate64="$work/big-deflate64.zip"

if [ ! -f "$small" ]; then
  echo "making $small"
  python3 - "$small" <<'PY'
import random, sys, zipfile
rng = random.Random(1)
words = [("w%d" % i).encode() for i in range(2000)]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(20000):
        body = b" ".join(rng.choice(words) for _ in range(rng.randint(20, 800)))
        z.writestr("project/dir%03d/file%05d.txt" % (i % 200, i), body)
PY
fi

if [ ! -f "$big_deflate" ] || [ ! -f "$big_deflate64" ]; then
  # 1 GiB of mixed, moderately compressible content: the machine's own libraries and data files.
  mkdir -p "$work/big"
  find /usr/lib /usr/share -type f -size +4k 2>/dev/null | sort | head -n 200000 |
    xargs cat 2>/dev/null | head -c 1G > "$work/big/big.bin" || true
  size=$(stat -c %s "$work/big/big.bin")
  if [ "$size" -lt 1073741824 ]; then
    # Too few files on this machine: repeat what there is.
    while [ "$(stat -c %s "$work/big/big.bin")" -lt 1073741824 ]; do
      head -c 268435456 "$work/big/big.bin" >> "$work/big/big.bin"
    done
    truncate -s 1G "$work/big/big.bin"
  fi
  echo "making $big_deflate"
  rm -f "$big_deflate" "$big_deflate64"
  (cd "$work/big" && zip -q -6 "$big_deflate" big.bin)
  echo "making $big_deflate64"
  (cd "$work/big" && 7zz a -bd -tzip -mm=Deflate64 -mx=1 "$big_deflate64" big.bin >/dev/null)
  rm -rf "$work/big"
fi

# Runs one extraction into a fresh folder; appends "seconds peak_kib" to the file $1.
measure_once() {
  local record="$1" out="$work/out"
  shift
  rm -rf "$out" && mkdir -p "$out" && sync
  /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >/dev/null 2>"$work/error.txt" ||
    { echo "failed: $* ($(cat "$work/error.txt"))" >&2; exit 1; }
  tail -n 1 "$work/time.txt" >> "$record"
}

source bench/timing.sh

# Our run and theirs alternate, so that a busy machine slows both alike.
report() {
  local label="$1" archive="$2" other_name="$3"
  shift 3
  local ours_log="$work/ours.log" theirs_log="$work/theirs.log"
  : > "$ours_log"
  : > "$theirs_log"
  for ((i = 0; i < runs; i++)); do
    measure_once "$ours_log" "$ours" "$archive" "$work/out"
    measure_once "$theirs_log" "$@"
  done
  rm -rf "$work/out"
  local our_time their_time our_peak their_peak ratio
  our_time=$(cut -d' ' -f1 "$ours_log" | median)
  their_time=$(cut -d' ' -f1 "$theirs_log" | median)
  our_peak=$(cut -d' ' -f2 "$ours_log" | sort -g | tail -n 1)
  their_peak=$(cut -d' ' -f2 "$theirs_log" | sort -g | tail -n 1)
  ratio=$(awk -v a="$our_time" -v b="$their_time" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
  printf '%-28s ours %7.2fs (%6.1f MiB)   %-6s %7.2fs (%6.1f MiB)   ratio %s\n' \
    "$label" "$our_time" "$(awk -v k="$our_peak" 'BEGIN {print k / 1024}')" "$other_name" \
    "$their_time" "$(awk -v k="$their_peak" 'BEGIN {print k / 1024}')" "$ratio"
}

echo "median of $runs alternating runs; ratio = ours / theirs (goal: <= 1.0 vs bsdtar, <= 1.2 vs 7zz; peak < 64 MiB)"
report "20,000 small files, deflate" "$small" bsdtar bsdtar -xf "$small" -C "$work/out"
report "1 GiB file, deflate" "$big_deflate" bsdtar bsdtar -xf "$big_deflate" -C "$work/out"
report "1 GiB file, Deflate64" "$big_deflate64" 7zz 7zz x -y -bd -o"$work/out" "$big_deflate64"
