/*
 * Builds the bash texts that the pi-gen flow runs: fixed scripts that check tools, start Docker
 * and clean up after a cancel, plus commands put together from caller values. Package names,
 * paths, the id, the country and the arch enter only through bash_quote. A build id enters the
 * removal command only after parse_build_number accepts it. pigen_build_script joins the variable
 * assignments, kBuildScriptBody, the exports and the KEY line, then kBuildScriptAfterKey, which
 * reads SRC, OUT, ID, USE_CACHE and KEY. The build script and cancel_cleanup_script both act on
 * the pigen_work container and the cache folder.
 */
#include "engine/pigen_scripts.h"

#include "library/build_numbers.h"
#include "pienv/wsl.h"

namespace pelk::engine {

// Docker reports "down" when the command exists but docker info fails, and "none" when the command
// is absent. The final "|| true" makes the script end with status 0 even when go is missing.
const char* const tool_check_script =
    "for c in git go unzip; do command -v \"$c\" >/dev/null 2>&1 || echo \"MISSING:$c\"; done\n"
    "if command -v docker >/dev/null 2>&1; then if docker info >/dev/null 2>&1; then echo DOCKER:ok; else echo "
    "DOCKER:down; fi; else echo DOCKER:none; fi\n"
    "command -v go >/dev/null 2>&1 && go version || true\n";

// The two start attempts are joined with ";" before sleep, so the pause runs whether or not either
// attempt succeeded.
const char* const docker_start_script = "(service docker start || systemctl start docker) >/dev/null 2>&1; sleep 3";

// Removing the container (with its volumes) and the cache together means the next build's cache
// check fails, so that build is a full one. The trailing true keeps the exit status at 0.
const char* const cancel_cleanup_script =
    "docker rm -fv pigen_work >/dev/null 2>&1; rm -rf \"$HOME/pelk-builder-pi/cache\"; true";

std::string apt_install_command(const std::vector<std::string>& packages) {
  // Package names come from the tool check's output and run as root: one quoted word each,
  // after "--" so that none is read as an option.
  std::string command = "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --";
  for (const auto& package : packages)
    if (!package.empty()) command += " " + bash_quote(package);
  return command;
}

std::optional<std::string> work_removal_command(std::string_view build_id) {
  if (!parse_build_number(build_id)) return std::nullopt;
  std::string id(build_id);
  return "rm -rf /home/*/pelk-builder-pi/" + id + " /root/pelk-builder-pi/" + id;
}

namespace {

// Under `set -euo pipefail` every command that may fail without ending the build carries
// its own `|| true`; unmatched globs stay literal and are tested with -f.
const char* const kBuildScriptBody = R"BASH(ROOT="$HOME/pelk-builder-pi"
DEST="$ROOT/$ID"
CACHE="$ROOT/cache"

echo "== Copying the project into Linux"
rm -rf "$DEST" || sudo -n rm -rf "$DEST" || true
mkdir -p "$DEST"
cp -a "$SRC"/. "$DEST"/
cd "$DEST/image"

)BASH";

// A base is reused only when four things hold: USE_CACHE is 1, the saved key equals this KEY, a
// saved pi-gen tree exists and the pigen_work container still exists. Reuse writes SKIP into
// stages 0 to 2 and empties the old deploy folder inside the container. STAMP is touched before
// build.sh, so only images newer than it are copied. The saved base drops deploy, stage-corvane
// and the SKIP files. A taken name gets its number before the last extension: "os.img.xz" becomes
// "os.img (2).xz". Exit 3 means no image was copied; exit 4 means the output folder could not be
// listed.
const char* const kBuildScriptAfterKey = R"BASH(
CACHED=0
if [ "$USE_CACHE" = 1 ] && [ -f "$CACHE/key" ] && [ "$(cat "$CACHE/key")" = "$KEY" ] && [ -d "$CACHE/pi-gen" ] \
    && docker container inspect pigen_work >/dev/null 2>&1; then
  CACHED=1
fi
STAMP="$DEST/.stamp"

if [ "$CACHED" = 1 ]; then
  echo "== Reusing the saved Raspberry Pi OS base (only the project part is rebuilt)"
  rm -rf pi-gen
  cp -a "$CACHE/pi-gen" pi-gen
  for s in stage0 stage1 stage2; do : > "pi-gen/$s/SKIP"; done
  IMGID=$(docker image ls -q pi-gen 2>/dev/null | head -n1 || true)
  if [ -n "$IMGID" ]; then
    docker run --rm --volumes-from pigen_work "$IMGID" sh -c 'rm -f /pi-gen/deploy/*' || true
  fi
  export CONTINUE=1 PRESERVE_CONTAINER=1 CLEAN=1
else
  if [ "$USE_CACHE" = 1 ]; then
    echo "== No saved base yet: full build (the next one will be much quicker)"
    export PRESERVE_CONTAINER=1
  fi
  rm -rf "$CACHE"
  docker rm -fv pigen_work >/dev/null 2>&1 || true
fi

: > "$STAMP"
bash build.sh

if [ "$USE_CACHE" = 1 ] && [ "$CACHED" = 0 ] && docker container inspect pigen_work >/dev/null 2>&1; then
  echo "== Saving the base so later builds are quicker"
  mkdir -p "$CACHE"
  cp -a pi-gen "$CACHE/pi-gen"
  rm -rf "$CACHE/pi-gen/deploy" "$CACHE/pi-gen/stage-corvane" || true
  rm -f "$CACHE/pi-gen/stage0/SKIP" "$CACHE/pi-gen/stage1/SKIP" "$CACHE/pi-gen/stage2/SKIP"
  printf '%s' "$KEY" > "$CACHE/key"
fi
if [ "$USE_CACHE" != 1 ]; then
  docker rm -fv pigen_work >/dev/null 2>&1 || true
fi

mkdir -p "$OUT"
# An image never replaces a file in the output folder (one the drop filed, or an image of
# the same name), whose names Windows compares ignoring case: it takes a free name
# "stem (n).ext". A listing that breaks off frees no name: the build stops there.
taken() {
  local names
  names=$(ls -A "$OUT") || { echo "The output folder $OUT could not be read"; exit 4; }
  grep -Fxi -- "$1" >/dev/null <<<"$names"
}
COPIED=0
for f in pi-gen/deploy/*.img.xz pi-gen/deploy/*.img.zip pi-gen/deploy/*.img.gz pi-gen/deploy/*.img; do
  if [ -f "$f" ] && [ "$f" -nt "$STAMP" ]; then
    echo "Saving ${f##*/}"
    name="${f##*/}"
    if taken "$name"; then
      n=2
      while taken "${name%.*} ($n).${name##*.}"; do n=$((n + 1)); done
      name="${name%.*} ($n).${name##*.}"
    fi
    cp "$f" "$OUT/$name"
    COPIED=$((COPIED + 1))
  fi
done
if [ "$COPIED" = 0 ]; then
  echo "No image file was found in pi-gen/deploy"
  exit 3
fi
echo "== Image copied"
)BASH";

}  // namespace

std::string pigen_build_script(const PigenScriptArgs& args) {
  // Quoted once and used in both the export and KEY, so the two always agree.
  std::string arch = bash_quote(args.arch);
  std::string country = bash_quote(args.country);
  // Comes first, so the body and every later line run under these options.
  std::string script = "set -euo pipefail\n";
  script += "SRC=" + bash_quote(args.src) + "\n";
  script += "OUT=" + bash_quote(args.out) + "\n";
  script += "ID=" + bash_quote(args.id) + "\n";
  // Written as 1 or 0, because the script compares it as a string with = 1.
  script += std::string("USE_CACHE=") + (args.use_cache ? "1" : "0") + "\n";
  script += kBuildScriptBody;
  script += "export WPA_COUNTRY=" + country + " ARCH=" + arch + " VERSION=\"$ID\"\n";
  script += "# the cache is only valid for the same architecture, country and pi-gen settings\n";
  // The quoted forms stay in the key (for example 'armhf'|'GB'|...), as saved keys hold them.
  script += "KEY=\"" + arch + "|" + country +
            "|$(sed -n '/<<.*CONF/,/^CONF/p;/^RELEASE=/p;/PIGEN_BRANCH/p' build.sh | sha256sum | cut -d' ' -f1)\"\n";
  // Must come after the KEY line, since the cache check and the key save read $KEY.
  script += kBuildScriptAfterKey;
  return script;
}

}  // namespace pelk::engine
