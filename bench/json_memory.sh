#!/usr/bin/env bash
# The harness's peak memory (maximum resident set size) and time when the JSON it reads from
# outside is hostile, each case a median of RUNS runs:
#   small          an Expo cloud build with answers of normal size (the baseline)
#   answer-array   eas-cli's build:view answer is an 8 MB list of zeros, then the real answer
#   answer-nested  the same answer opened by 120 "[" (every start reads to the end of the zeros)
#   package-8mb    a dropped Tauri project whose package.json is an 8 MB list of zeros
#   tauri-8mb      the same for src-tauri/tauri.conf.json
#   package-4mb    package.json a list of zeros just under the size bound (4,000,000 bytes)
#   bench/json_memory.sh [BUILD_DIR] [RUNS] [CASE...]    (default: 3 runs of every case)
# A run is stopped after PELK_BENCH_LIMIT seconds (default 120) and shown as such.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
shift $(($# > 1 ? 2 : $#))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(small answer-array answer-nested package-8mb tauri-8mb package-4mb)
limit=${PELK_BENCH_LIMIT:-120}
[ -x "$build/pelk-harness" ] || { echo "json_memory.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "json_memory.sh: needs GNU time (/usr/bin/time)" >&2; exit 1; }

scratch=$(mktemp -d /tmp/pelk-json-bench.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT

python3 - "$scratch" <<'PY'
import sys, zipfile
scratch = sys.argv[1]
zeros = lambda size: "[" + ",".join(["0"] * ((size - 1) // 2)) + "]"
with zipfile.ZipFile(scratch + "/expo-app.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("app/package.json", '{"name":"app","version":"1.0.0","dependencies":{"expo":"~50.0.0"}}')
    z.writestr("app/app.json", '{"expo":{"name":"Answers","version":"1.0.0"}}')
def tauri(name, package, conf):
    with zipfile.ZipFile(scratch + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("app/package.json", package)
        z.writestr("app/src-tauri/tauri.conf.json", conf)
small_package, small_conf = '{"name":"app","version":"1.0.0"}', '{"productName":"App","version":"1.0.0"}'
tauri("package-8mb.zip", zeros(8_000_000), small_conf)
tauri("tauri-8mb.zip", small_package, zeros(8_000_000))
tauri("package-4mb.zip", zeros(4_000_000), small_conf)
# eas-cli's build:view answers (its capture keeps 8 MiB).
real = '{"status":"errored"}'
open(scratch + "/answer-array", "w").write(zeros(8_000_000) + "\n" + real + "\n")
open(scratch + "/answer-nested", "w").write("[" * 120 + ",".join(["0"] * 4_000_000) + "\n" + real + "\n")
open(scratch + "/small", "w").write(real + "\n")
PY

mkdir -p "$scratch/bin"
cat >"$scratch/bin/npx" <<SH
#!/bin/sh
[ "\$1" = --yes ] && shift
case "\$1 \$2" in
  "eas-cli@latest build") echo '[{"id":"build-preview-0001","status":"NEW"}]' ;;
  "eas-cli@latest build:view") cat "$scratch/\$PELK_BENCH_ANSWER" ;;
  *) exec "$build/standins/npx" "\$@" ;;
esac
SH
chmod +x "$scratch/bin/npx"
path="$scratch/bin:$build/standins:/usr/bin:/bin"

# Runs case $1 once; prints "KB SECONDS".
run_once() {
  local name=$1 home="$scratch/home" zip answer=small expo=local
  case $name in
    small | answer-*) zip="$scratch/expo-app.zip" answer=$name expo=cloud ;;
    *) zip="$scratch/$name.zip" ;;
  esac
  rm -rf "$home" "$scratch/tmp"
  mkdir -p "$home/.config/com.tovrik.pelkbuilder" "$home/Documents" "$scratch/tmp" "$home/lib/Bench"
  printf '{"setupDone": true, "libraryRoot": "%s/lib", "expoMode": "%s"}' "$home" "$expo" \
    >"$home/.config/com.tovrik.pelkbuilder/settings.json"
  local run_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents"
    TMPDIR="$scratch/tmp" PATH="$path" PELK_POLL_SECS=0 PELK_BENCH_ANSWER="$answer")
  "${run_env[@]}" "$build/pelk-harness" <<<'{"id":1,"cmd":"create_project","args":{"name":"Bench"}}' >/dev/null
  printf '{"buildApk": true, "buildAab": false}' >"$home/lib/Bench/android-options.json"
  local status=0
  "${run_env[@]}" timeout "$limit" /usr/bin/time -f '%M %e' -o "$scratch/time" "$build/pelk-harness" \
    <<<"{\"id\":2,\"cmd\":\"drop_files\",\"args\":{\"project\":\"Bench\",\"paths\":[\"$zip\"]}}" \
    >"$scratch/out" || status=$?
  if [ "$status" = 124 ]; then
    echo "- $limit"
    return
  fi
  { grep '"build-finished"' "$scratch/out" || true; } | tail -1 | sed 's/.*"status":\("[a-z]*"\).*"error":/\1 /' |
    cut -c1-150 >"$scratch/finished.$name"
  read -r kb seconds < <(grep -v '^Command' "$scratch/time" | tail -1)
  echo "$kb $seconds"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs each, harness $build/pelk-harness"
for name in "${cases[@]}"; do
  : >"$scratch/kb"
  : >"$scratch/s"
  for _ in $(seq "$runs"); do
    read -r kb seconds < <(run_once "$name")
    echo "$kb" >>"$scratch/kb"
    echo "$seconds" >>"$scratch/s"
  done
  kb=$(median <"$scratch/kb")
  mib=$([ "$kb" = - ] && echo "stopped" || echo "scale=1; $kb / 1024" | bc)
  printf '%-14s peak RSS %8s MiB  time %6s s  %s\n' "$name" "$mib" "$(median <"$scratch/s")" \
    "$(cat "$scratch/finished.$name" 2>/dev/null || echo "(stopped after $limit s)")"
done
