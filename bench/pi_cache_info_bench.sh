#!/usr/bin/env bash
# pi_cache_info through the harness and the stand-in WSL on a pi-gen cache of 200,000 files,
# against `du -sb` of the same folder. The command adds the harness start, two wsl.exe starts
# (store and run of the script) and a line reader: nothing that grows with the cache.
#   bench/pi_cache_info_bench.sh [BUILD_DIR] [RUNS] [FILES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
files=${3:-200000}
scratch=$(mktemp -d /tmp/pelk-cache-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

home="$scratch/wsl-home"
cache="$home/pelk-builder-pi/cache"
python3 - "$cache" "$files" <<'PY'
import os, sys
cache, files = sys.argv[1], int(sys.argv[2])
os.makedirs(cache, exist_ok=True)
with open(os.path.join(cache, "key"), "w") as f:
    f.write("'armhf'|'GB'|0123")
per_folder = 1000
for i in range(files):
    folder = os.path.join(cache, "pi-gen", "work", f"d{i // per_folder}")
    if i % per_folder == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i}"), "w") as f:
        f.write("x" * (i % 97))
PY
mkdir -p "$scratch/docker/containers"
echo pi-gen > "$scratch/docker/containers/pigen_work"

source "$(dirname "$0")/timing.sh"
run_command() {
  rm -f "$scratch/answer"
  requests_until_answered 1 "$scratch/answer" 600 '{"id":1,"cmd":"pi_cache_info","args":{}}' |
    env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DOCUMENTS_DIR="$scratch/home/Documents" \
      TMPDIR="$scratch" PATH="$build/standins:$build/standin-tools" PELK_WSL_DISTROS=Ubuntu-24.04 \
      PELK_WSL_HOME="$home" PELK_WSL_PATH="$build/standins-linux:$build/standin-tools" \
      PELK_DOCKER_STATE="$scratch/docker" "$build/pelk-harness" >"$scratch/answer"
  cat "$scratch/answer"
}

expected=$(du -sb "$cache" | cut -f1)
answer=$(run_command)
[ "$answer" = "{\"id\":1,\"ok\":true,\"value\":{\"present\":true,\"bytes\":$expected}}" ] ||
  { echo "unexpected answer: $answer (du -sb says $expected)"; exit 1; }

command_times=()
du_times=()
for _ in $(seq 1 "$runs"); do
  start=$(now)
  run_command >/dev/null
  command_times+=("$(echo "$(now) - $start" | bc)")
  start=$(now)
  du -sb "$cache" >/dev/null
  du_times+=("$(echo "$(now) - $start" | bc)")
done

command=$(printf '%s\n' "${command_times[@]}" | median)
baseline=$(printf '%s\n' "${du_times[@]}" | median)
echo "cache: $files files, $expected bytes; runs: $runs (nproc $(nproc))"
echo "pi_cache_info through the harness: median ${command} s"
echo "du -sb of the same folder:         median ${baseline} s"
echo "ratio (command / du): $(echo "scale=2; $command / $baseline" | bc) (goal: at most 1.3)"
