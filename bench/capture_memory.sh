#!/usr/bin/env bash
# The harness's peak memory while a tool's answer is far larger than any answer it means to
# give: what the Linux side prints (pi_check, pi_cache_info, `wsl -l -q`, the script projects'
# syntax check) and the captured answers of eas-cli, `java -version` and `node --version`.
# Stand-ins in front of the tests' own print the floods. Peak resident set size
# (/usr/bin/time), median of RUNS runs, set against the idle harness. Goal: a few tens of MiB
# above idle at most, and an answer for every command.
#   bench/capture_memory.sh [BUILD_DIR] [RUNS] [CASE...]
#   (default 3 runs, every case; cases: missing cache-lines cache-unended list-lines
#   list-unended script-empty eas-ff java-ff node-ff)
# A run that has not answered in LIMIT seconds (default 300) is killed and told as such.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
limit=${LIMIT:-300}
shift $(($# > 1 ? 2 : $#))
cases=("$@")
[ ${#cases[@]} -gt 0 ] ||
  cases=(missing cache-lines cache-unended list-lines list-unended script-empty eas-ff java-ff node-ff)
[ -x "$build/pelk-harness" ] || { echo "capture_memory.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "capture_memory.sh: needs GNU time (/usr/bin/time)" >&2; exit 1; }
source "$here/timing.sh"

scratch=$(mktemp -d /tmp/pelk-capture-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The floods, by name: PELK_FLOOD.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/flood" <<'SH'
#!/bin/sh
case "$PELK_FLOOD" in
  missing) /usr/bin/yes MISSING:git | /usr/bin/head -c 268435456 ;;
  lines) /usr/bin/yes 'a line of 1 GiB of lines, none of them the one looked for' | head -c 1073741824 ;;
  unended) head -c 1073741824 /dev/zero | tr '\0' x ;;
  empty) /usr/bin/yes '' | head -n 20000000 ;;
  ff) head -c 8388608 /dev/zero | tr '\0' '\377' ;;
esac
SH
# wsl.exe: PELK_FLOOD_AT says which call floods ("list": -l -q; "run": the run of a stored
# script, not its store); every other call goes to the tests' stand-in.
cat >"$scratch/bin/wsl.exe" <<SH
#!/bin/sh
case "\$PELK_FLOOD_AT \$1 \$*" in
  "list -l "*) exec "$scratch/bin/flood" ;;
  run\ -d*"cat > "*) ;;
  run\ -d*.pelk-builder-*) exec "$scratch/bin/flood" ;;
esac
exec "$build/standins/wsl.exe" "\$@"
SH
# node --version and java -version: the flood (java's on standard error, where java writes).
cat >"$scratch/bin/node" <<SH
#!/bin/sh
[ "\$PELK_FLOOD_AT \$1" = "node --version" ] && exec "$scratch/bin/flood"
exec "$build/standins/node" "\$@"
SH
cat >"$scratch/bin/java" <<SH
#!/bin/sh
[ "\$PELK_FLOOD_AT \$1" = "java -version" ] && exec "$scratch/bin/flood" >&2
exec "$build/standins/java" "\$@"
SH
# npx: eas-cli refuses to start the build with nothing but the flood, as a broken client would.
cat >"$scratch/bin/npx" <<SH
#!/bin/sh
[ "\$1" = --yes ] && shift
[ "\$1 \$2" = "eas-cli@latest build" ] && { "$scratch/bin/flood"; exit 1; }
echo "npx stand-in: unexpected \$*" >&2
exit 1
SH
chmod +x "$scratch"/bin/*

python3 - "$scratch/script.zip" "$scratch/expo.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("tool/install.sh", "#!/bin/sh\necho installed\n")
    z.writestr("tool/run.py", "print('ok')\n")
with zipfile.ZipFile(sys.argv[2], "w") as z:
    z.writestr("app/package.json", '{"name":"app","version":"1.0.0","dependencies":{"expo":"~50.0.0"}}')
    z.writestr("app/app.json", '{"expo":{"name":"Flood","version":"1.0.0"}}')
PY

# A fresh home with the project "Flood"; sets run_env for a run with PELK_FLOOD=$1 at $2.
fresh_home() {
  local home="$scratch/home"
  rm -rf "$home" "$scratch/tmp"
  mkdir -p "$home/.config/com.tovrik.pelkbuilder" "$home/Documents" "$home/lib" "$scratch/tmp"
  printf '{"setupDone": true, "libraryRoot": "%s/lib", "expoMode": "cloud"}' "$home" \
    >"$home/.config/com.tovrik.pelkbuilder/settings.json"
  run_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents"
    TMPDIR="$scratch/tmp" PATH="$scratch/bin:$build/standins:$build/standin-tools"
    PELK_WSL_HOME="$home/wsl-home" PELK_WSL_PATH="$build/standins-linux:$build/standin-tools"
    PELK_HARNESS_NODE_BASE=http://127.0.0.1:9 PELK_HARNESS_NPM_BASE=http://127.0.0.1:9 PELK_POLL_SECS=0
    PELK_FLOOD="$1" PELK_FLOOD_AT="$2")
  "${run_env[@]}" "$build/pelk-harness" <<<'{"id":1,"cmd":"create_project","args":{"name":"Flood"}}' >/dev/null
  printf '{"buildApk": true, "buildAab": false}' >"$home/lib/Flood/android-options.json"
}

# Peak resident KiB of the harness given the request (call 2) on standard input, which stays
# open until it has answered; its output in $scratch/out.
peak_kib() {
  rm -f "$scratch/out"
  requests_until_answered 2 "$scratch/out" "$limit" "$1" |
    "${run_env[@]}" /usr/bin/time -f %M -o "$scratch/peak" timeout -s KILL "$limit" "$build/pelk-harness" \
      >"$scratch/out" || true
  tail -n 1 "$scratch/peak"
}

drop() { echo "{\"id\":2,\"cmd\":\"drop_files\",\"args\":{\"project\":\"Flood\",\"paths\":[\"$1\"]}}"; }

# Sets flood, at, request, want (what the output must hold) and title for a case.
describe() {
  local answered='"id":2,"ok":true' finished='"event":"build-finished"'
  case "$1" in
    missing) flood=missing at=run request=$(call pi_check) want=$answered
      title="pi_check, 256 MiB of MISSING: lines" ;;
    cache-lines) flood=lines at=run request=$(call pi_cache_info) want=$answered
      title="pi_cache_info, 1 GiB of lines" ;;
    cache-unended) flood=unended at=run request=$(call pi_cache_info) want=$answered
      title="pi_cache_info, 1 GiB without a line end" ;;
    list-lines) flood=lines at=list request=$(call pi_check) want=$answered
      title="wsl -l -q (pi_check), 1 GiB of lines" ;;
    list-unended) flood=unended at=list request=$(call pi_check) want=$answered
      title="wsl -l -q (pi_check), 1 GiB without a line end" ;;
    script-empty) flood=empty at=run request=$(drop "$scratch/script.zip") want=$finished
      title="script check, 20 million empty lines" ;;
    eas-ff) flood=ff at=eas request=$(drop "$scratch/expo.zip") want=$finished
      title="eas-cli refusal, 8 MiB of 0xFF" ;;
    java-ff) flood=ff at=java request=$(call tools_check) want=$answered
      title="tools_check, java -version 8 MiB of 0xFF" ;;
    node-ff) flood=ff at=node request=$(call tools_check) want=$answered
      title="tools_check, node --version 8 MiB of 0xFF" ;;
    *) echo "capture_memory.sh: unknown case $1" >&2; exit 1 ;;
  esac
}
call() { echo "{\"id\":2,\"cmd\":\"$1\",\"args\":{}}"; }

echo "runs: $runs (nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
idle=()
for _ in $(seq 1 "$runs"); do
  fresh_home none none
  idle+=("$(peak_kib '{"id":2,"cmd":"get_settings","args":{}}')")
done
idle_kib=$(printf '%s\n' "${idle[@]}" | median)
echo "idle harness: peak $((idle_kib / 1024)) MiB"

for name in "${cases[@]}"; do
  describe "$name"
  peaks=()
  seconds=()
  unanswered=0
  for _ in $(seq 1 "$runs"); do
    fresh_home "$flood" "$at"
    start=$(now)
    peaks+=("$(peak_kib "$request")")
    seconds+=("$(echo "$(now) - $start" | bc)")
    grep -qF "$want" "$scratch/out" || unanswered=$((unanswered + 1))
  done
  [ $unanswered = 0 ] || title="$title, $unanswered run(s) without an answer (killed after $limit s)"
  peak=$(printf '%s\n' "${peaks[@]}" | median)
  time=$(printf '%s\n' "${seconds[@]}" | median)
  echo "$title: peak $((peak / 1024)) MiB, $(((peak - idle_kib) / 1024)) MiB above idle, ${time} s" \
    "(runs: $(printf '%s ' "${peaks[@]}" | sed 's/ $//') KiB)"
done
