#!/usr/bin/env bash
# Builds the zip reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it.
# Usage: scripts/fuzz-zip.sh [SECONDS] [extra libFuzzer flags...]
# Corpus and findings stay under ${FUZZ_DIR:-/tmp/pelk-fuzz-zip}.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
shift || true
work="${FUZZ_DIR:-/tmp/pelk-fuzz-zip}"
mkdir -p "$work/obj" "$work/corpus" "$work/findings"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined -Isrc)
objects=()
for source in src/util/zip/*.cpp src/util/os_error.cpp src/util/text.cpp src/util/file_system.cpp; do
  case "$source" in *_test.cpp | *_fuzz.cpp) continue ;; esac
  object="$work/obj/$(basename "${source%.cpp}").o"
  clang++ "${flags[@]}" -c "$source" -o "$object"
  objects+=("$object")
done
clang++ "${flags[@]/fuzzer-no-link/fuzzer}" src/util/zip/zip_fuzz.cpp "${objects[@]}" \
  -lz -lbz2 -llzma -lzstd -licuuc -o "$work/zip_fuzz"

# Seeds: small archives of every method that the machine's tools can write.
if [ -z "$(ls -A "$work/corpus")" ]; then
  seed="$work/seed"
  rm -rf "$seed" && mkdir -p "$seed/tree/sub"
  printf 'hello hello hello hello\n' > "$seed/tree/a.txt"
  head -c 3000 /dev/urandom > "$seed/tree/sub/b.bin"
  python3 - "$seed" <<'PY'
import sys, zipfile
seed = sys.argv[1]
for name, method in [("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                     ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)]:
    with zipfile.ZipFile(f"{seed}/{name}.zip", "w", method) as z:
        z.write(f"{seed}/tree/a.txt", "a.txt")
        z.writestr("dir/", "")
        z.writestr("../up.txt", "x" * 300)
PY
  (cd "$seed/tree" && 7zz a -bd -tzip -mm=Deflate64 "$seed/deflate64.zip" . >/dev/null)
  cp "$seed"/*.zip "$work/corpus/"
fi

# With -jobs, libFuzzer writes its logs into the current folder.
cd "$work"
"$work/zip_fuzz" "$work/corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 \
  -artifact_prefix="$work/findings/" -print_final_stats=1 "$@"
