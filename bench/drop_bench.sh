#!/usr/bin/env bash
# A whole drop of a large zip (20,000 files, a Tauri-like project built by the stand-in npm)
# through the harness, against extracting the same zip with bsdtar plus the same build steps.
#   bench/drop_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
scratch=$(mktemp -d /tmp/pelk-drop-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
zip="$scratch/big-app.zip"

python3 - "$zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("app/package.json", '{"name":"big","version":"1.0.0"}')
    z.writestr("app/src-tauri/tauri.conf.json", '{"productName":"Big","version":"1.0.0"}')
    for i in range(20000):
        z.writestr(f"app/src/part{i // 500}/file{i}.ts", f"export const value{i} = {i};\n" * 8)
PY

stand_ins="$build/standins"
path_value="$stand_ins:/usr/bin:/bin"

source "$(dirname "$0")/timing.sh"

drop_times=()
base_times=()
for run in $(seq 1 "$runs"); do
  home="$scratch/home$run"
  mkdir -p "$home/.config/com.tovrik.pelkbuilder"
  printf '{"setupDone": true, "libraryRoot": "%s/lib"}' "$home" > "$home/.config/com.tovrik.pelkbuilder/settings.json"
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents" TMPDIR="$scratch" \
    PATH="$path_value" "$build/pelk-harness" <<<'{"id":1,"cmd":"create_project","args":{"name":"Big"}}' >/dev/null
  start=$(now)
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents" TMPDIR="$scratch" \
    PATH="$path_value" "$build/pelk-harness" \
    <<<"{\"id\":2,\"cmd\":\"drop_files\",\"args\":{\"project\":\"Big\",\"paths\":[\"$zip\"]}}" > "$scratch/out$run"
  drop_times+=("$(echo "$(now) - $start" | bc)")
  grep -q '"status":"success"' "$scratch/out$run" || { echo "the drop did not succeed:"; tail -3 "$scratch/out$run"; exit 1; }

  dir="$scratch/plain$run"
  mkdir -p "$dir"
  start=$(now)
  bsdtar -xf "$zip" -C "$dir"
  (cd "$dir/app" && PATH="$path_value" npm install >/dev/null && PATH="$path_value" npm run tauri build >/dev/null 2>&1)
  base_times+=("$(echo "$(now) - $start" | bc)")
  rm -rf "$dir" "$home"
done

drop=$(printf '%s\n' "${drop_times[@]}" | median)
base=$(printf '%s\n' "${base_times[@]}" | median)
echo "runs: $runs (nproc $(nproc))"
echo "whole drop through the harness: median ${drop} s"
echo "bsdtar plus the build's steps:  median ${base} s"
echo "ratio (drop / baseline): $(echo "scale=2; $drop / $base" | bc) (goal: at most 1.0)"
