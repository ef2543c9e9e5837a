# Sourced by the build output benchmarks. Needs $scratch and $build. Makes:
#   $flood_zip        a desktop-application project zip
#   $flood_printer    the printer (npm_flood.c), run as `$flood_printer LINES`
#   $flood_path       a PATH whose npm prints $PELK_FLOOD_LINES lines for `npm install`
#                     (then, with PELK_FLOOD_HOLD=1, waits to be cancelled) and is the
#                     tests' stand-in for everything else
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
cc -O2 -o "$flood_printer" "$bench_dir/npm_flood.c"
mkdir -p "$scratch/npm-bin"
cat >"$scratch/npm-bin/npm" <<SH
#!/bin/sh
if [ "\$1" = install ]; then
  mkdir -p node_modules
  "$flood_printer" "\$PELK_FLOOD_LINES" || exit 1
  [ -z "\$PELK_FLOOD_HOLD" ] || exec sleep 600
  exit 0
fi
exec "$build/standins/npm" "\$@"
SH
chmod +x "$scratch/npm-bin/npm"
flood_path="$scratch/npm-bin:$build/standins:/usr/bin:/bin"

flood_last_line() {
  local i=$(($1 - 1))
  case $((i % 3)) in
    0) echo "npm http fetch GET 200 https://registry.npmjs.org/package-$((i % 4099)) $((i % 311))ms (cache miss)" ;;
    1) echo "added package-$((i % 4099))@$((i % 17)).$((i % 9)).0 (line $i)" ;;
    2) echo "[##############] / reify done $i" ;;
  esac
}

now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
