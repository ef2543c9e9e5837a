#!/usr/bin/env bash
# list_builds after a crash that left a build "building" with a large working folder: the time
# until the harness answers (the folder is moved aside and removed in the background), and the
# time until the removal has ended and the harness has exited. Against the same listing with
# nothing left. Median of RUNS runs for each size of ".work".
#   bench/left_work_listing.sh [BUILD_DIR] [RUNS] [FILES...]   (default 5 runs, 20000 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
shift 2 2>/dev/null || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)
[ -x "$build/pelk-harness" ] || { echo "left_work_listing.sh: $build/pelk-harness not found; build it first" >&2; exit 1; }
source "$here/timing.sh"

scratch=$(mktemp -d /tmp/pelk-left-work-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# A library whose project App has build 1.0.0 recorded "building", with FILES files left in
# its working folder (500 per folder, as node_modules spreads them).
make_library() {
  local files=$1
  rm -rf "$scratch/home"
  mkdir -p "$scratch/home/.config/com.tovrik.pelkbuilder" "$scratch/home/lib/App/1.0.0" "$scratch/tmp"
  printf '{"setupDone": true, "keepWork": false, "libraryRoot": "%s/home/lib"}' "$scratch" \
    >"$scratch/home/.config/com.tovrik.pelkbuilder/settings.json"
  printf '{"id": "1.0.0", "project": "App", "createdTs": 1700000000, "status": "building"}' \
    >"$scratch/home/lib/App/1.0.0/meta.json"
  python3 - "$scratch/home/lib/App/.work/1.0.0/app/node_modules" "$files" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    folder = os.path.join(root, "p%d" % (i // 500))
    if i % 500 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "%d.js" % i), "w") as f:
        f.write("x")
PY
  sync
}

# Prints "answer_seconds exit_seconds" for one list_builds in a fresh harness.
list_once() {
  python3 - "$build/pelk-harness" "$scratch" <<'PY'
import os, subprocess, sys, time
harness, scratch = sys.argv[1], sys.argv[2]
env = dict(os.environ, HOME=scratch + "/home", XDG_CONFIG_HOME=scratch + "/home/.config",
           XDG_DOCUMENTS_DIR=scratch + "/home/Documents", TMPDIR=scratch + "/tmp", PATH="/usr/bin:/bin")
p = subprocess.Popen([harness], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
start = time.monotonic()
p.stdin.write(b'{"id":1,"cmd":"list_builds","args":{"project":"App"}}\n')
p.stdin.flush()
while True:
    line = p.stdout.readline()
    if not line:
        sys.exit("the harness ended without answering")
    if line.startswith(b'{"id":1'):
        break
answered = time.monotonic() - start
if b'"interrupted"' not in line:
    sys.exit("unexpected answer: " + line[:200].decode())
p.stdin.close()
p.wait()
print("%.4f %.4f" % (answered, time.monotonic() - start))
PY
}

echo "runs: $runs (nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg))"
for files in 0 "${sizes[@]}"; do
  answers=()
  exits=()
  for run in $(seq 1 "$runs"); do
    make_library "$files"
    read -r answer exit_time < <(list_once)
    answers+=("$answer")
    exits+=("$exit_time")
    [ ! -e "$scratch/home/lib/App/.work" ] || [ -z "$(ls -A "$scratch/home/lib/App/.work")" ] ||
      { echo "the working folder was not removed:"; ls -A "$scratch/home/lib/App/.work"; exit 1; }
  done
  echo "$files files left: answered in median $(printf '%s\n' "${answers[@]}" | median) s," \
    "removed and exited in median $(printf '%s\n' "${exits[@]}" | median) s" \
    "(answers: $(printf '%s ' "${answers[@]}" | sed 's/ $//'))"
done
