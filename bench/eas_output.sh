#!/usr/bin/env bash
# The harness's peak memory (maximum resident set size) through an Expo cloud build whose
# eas-cli prints far more than any answer holds: a stand-in npx prints its JSON answer, then
# MB megabytes of log lines, either when the build is started ("start") or when it is asked
# about ("view"). For comparison, the same build with answers of normal size ("none").
#   bench/eas_output.sh [BUILD_DIR] [MB...]      (default 300)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift $(($# > 0 ? 1 : 0))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(300)
[ -x "$build/pelk-harness" ] || { echo "eas_output.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "eas_output.sh: needs GNU time (/usr/bin/time)" >&2; exit 1; }

scratch=$(mktemp -d /tmp/pelk-eas-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

zip="$scratch/expo-app.zip"
python3 - "$zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("app/package.json", '{"name":"app","version":"1.0.0","dependencies":{"expo":"~50.0.0"}}')
    z.writestr("app/app.json", '{"expo":{"name":"Flood","version":"1.0.0"}}')
PY

# npx: eas-cli answers at once; PELK_EAS_FLOOD ("start" or "view") says which answer is
# followed by PELK_EAS_FLOOD_MB megabytes of lines.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/npx" <<'SH'
#!/bin/sh
[ "$1" = --yes ] && shift
flood() {
  [ "$PELK_EAS_FLOOD" = "$1" ] || return 0
  yes 'eas-cli  [build] uploading project archive, compressing files, waiting in queue ....' |
    head -c "$((PELK_EAS_FLOOD_MB * 1000000))"
}
case "$1 $2" in
  "eas-cli@latest build") echo '[{"id":"build-preview-0001","status":"NEW"}]'; flood start ;;
  "eas-cli@latest build:view") echo '{"status":"errored"}'; flood view ;;
  *) echo "npx stand-in: unexpected $*" >&2; exit 1 ;;
esac
SH
chmod +x "$scratch/bin/npx"
path="$scratch/bin:$build/standins:/usr/bin:/bin"

run_once() {
  local flood=$1 mb=$2 home="$scratch/home"
  rm -rf "$home" "$scratch/tmp"
  mkdir -p "$home/.config/com.tovrik.pelkbuilder" "$home/Documents" "$scratch/tmp" "$home/lib/Flood"
  printf '{"setupDone": true, "libraryRoot": "%s/lib", "expoMode": "cloud"}' "$home" \
    >"$home/.config/com.tovrik.pelkbuilder/settings.json"
  local run_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents"
    TMPDIR="$scratch/tmp" PATH="$path" PELK_POLL_SECS=0 PELK_EAS_FLOOD="$flood" PELK_EAS_FLOOD_MB="$mb")
  "${run_env[@]}" "$build/pelk-harness" <<<'{"id":1,"cmd":"create_project","args":{"name":"Flood"}}' >/dev/null
  printf '{"buildApk": true, "buildAab": false}' >"$home/lib/Flood/android-options.json"
  "${run_env[@]}" /usr/bin/time -f '%M %e' -o "$scratch/time" "$build/pelk-harness" \
    <<<"{\"id\":2,\"cmd\":\"drop_files\",\"args\":{\"project\":\"Flood\",\"paths\":[\"$zip\"]}}" >"$scratch/out"
  # The answer's JSON came first, so the build always gets as far as the ERRORED status.
  grep -q 'The APK build ended as ERRORED' "$scratch/out" ||
    { echo "the build did not end as expected:"; grep build-finished "$scratch/out" | tail -1; exit 1; }
  read -r kb seconds <"$scratch/time"
  echo "$flood, $mb MB: peak RSS $(echo "scale=1; $kb / 1024" | bc) MiB, drop to harness exit $seconds s"
}

echo "nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
run_once none 0
for mb in "${sizes[@]}"; do
  run_once start "$mb"
  run_once view "$mb"
done
