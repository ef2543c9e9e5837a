# Sourced by the build output benchmarks. Needs $scratch and $build. Makes:
#   $flood_zip        a desktop-application project zip
#   $flood_printer    the printer, run as `$flood_printer LINES`: npm_flood.c compiled, or with
#                     FLOOD_PRINTER=awk the same lines from an awk script (a slower child, as a
#                     script tool would be)
#   $flood_path       a PATH whose npm prints $PELK_FLOOD_LINES lines for `npm install`
#                     (then, with PELK_FLOOD_HOLD=1, waits to be cancelled) and is the
#                     tests' stand-in for everything else; PELK_FLOOD_PRINTER names another
#                     printer, run with $PELK_FLOOD_LINES as its argument
#   flood_home N ...  a fresh home whose library holds the project "Flood"; sets $run_env to
#                     the environment of a run printing N lines (more VAR=value may follow)
#   flood_last_line N the last line that N lines end with, as the log shows it
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
flood_zip="$scratch/flood-app.zip"
python3 - "$flood_zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("app/package.json", '{"name":"flood","version":"1.0.0"}')
    z.writestr("app/src-tauri/tauri.conf.json", '{"productName":"Flood","version":"1.0.0"}')
PY
flood_printer="$scratch/npm-flood"
if [ "${FLOOD_PRINTER:-c}" = awk ]; then
  cat >"$flood_printer" <<'AWK'
#!/usr/bin/awk -f
BEGIN {
  n = ARGV[1] + 0; ARGV[1] = ""
  for (i = 0; i < n; i++) {
    if (i % 3 == 0) printf "npm http fetch GET 200 https://registry.npmjs.org/package-%d %dms (cache miss)\n", i % 4099, i % 311
    else if (i % 3 == 1) printf "\033[32madded\033[0m \033[1mpackage-%d@%d.%d.0\033[0m \033[90m(line %d)\033[0m\n", i % 4099, i % 17, i % 9, i
    else printf "[#####.........] \\ idealTree: %d%%\r[##########....] | reify: package-%d\r[##############] / reify done %d\n", i % 100, i % 4099, i
  }
}
AWK
  chmod +x "$flood_printer"
else
  cc -O2 -o "$flood_printer" "$bench_dir/npm_flood.c"
fi
mkdir -p "$scratch/npm-bin"
cat >"$scratch/npm-bin/npm" <<SH
#!/bin/sh
if [ "\$1" = install ]; then
  mkdir -p node_modules
  "\${PELK_FLOOD_PRINTER:-$flood_printer}" "\$PELK_FLOOD_LINES" || exit 1
  [ -z "\$PELK_FLOOD_HOLD" ] || exec sleep 600
  exit 0
fi
exec "$build/standins/npm" "\$@"
SH
chmod +x "$scratch/npm-bin/npm"
flood_path="$scratch/npm-bin:$build/standins:/usr/bin:/bin"

flood_home() {
  local lines=$1
  shift
  local home="$scratch/home"
  rm -rf "$home" "$scratch/tmp"
  mkdir -p "$home/.config/com.tovrik.pelkbuilder" "$home/.local/share" "$home/.cache" "$home/Documents" "$scratch/tmp"
  printf '{"setupDone": true, "libraryRoot": "%s/lib"}' "$home" >"$home/.config/com.tovrik.pelkbuilder/settings.json"
  run_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_CACHE_HOME="$home/.cache" XDG_DOCUMENTS_DIR="$home/Documents" TMPDIR="$scratch/tmp"
    PATH="$flood_path" PELK_FLOOD_LINES="$lines" "$@")
  "${run_env[@]}" "$build/pelk-harness" <<<'{"id":1,"cmd":"create_project","args":{"name":"Flood"}}' >/dev/null
}

flood_last_line() {
  local i=$(($1 - 1))
  case $((i % 3)) in
    0) echo "npm http fetch GET 200 https://registry.npmjs.org/package-$((i % 4099)) $((i % 311))ms (cache miss)" ;;
    1) echo "added package-$((i % 4099))@$((i % 17)).$((i % 9)).0 (line $i)" ;;
    2) echo "[##############] / reify done $i" ;;
  esac
}

source "$bench_dir/timing.sh"
