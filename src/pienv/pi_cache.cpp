/*
 * Measures and removes the pi-gen cache inside a WSL distribution by running bash scripts there
 * through run_wsl_bash and reading the lines they print. The info script's lines go through
 * read_pi_cache_lines into a PiCacheInfo, which serialize_pi_cache_info turns into JSON; the clear
 * script answers only through its CLEARED marker. A name that fails is_valid_distro_name never
 * reaches a run.
 */
#include "pienv/pi_cache.h"

#include "pienv/pi_env.h"
#include "pienv/wsl.h"
#include "util/decimal.h"
#include "util/text.h"

namespace pelk {

// Prints CACHE:yes only when the key file, the docker command and the pigen_work container all
// exist. SIZE: is the folder's du bytes plus, when a pi-gen image exists, the bytes of the
// container's work and deploy folders. Those are summed with bc, or else taken as work's kilobytes
// times 1024.
const char* const pi_cache_info_script = R"BASH(
C="$HOME/pelk-builder-pi/cache"
if [ -f "$C/key" ] && command -v docker >/dev/null 2>&1 && docker container inspect pigen_work >/dev/null 2>&1; then
  echo CACHE:yes
  b=$(du -sb "$C" 2>/dev/null | cut -f1); b=${b:-0}
  IMG=$(docker image ls -q pi-gen 2>/dev/null | head -n1 || true)
  if [ -n "$IMG" ]; then
    w=$(docker run --rm --volumes-from pigen_work "$IMG" sh -c 'du -sb /pi-gen/work /pi-gen/deploy 2>/dev/null | cut -f1' 2>/dev/null | paste -sd+ | bc 2>/dev/null || true)
    [ -z "$w" ] && w=$(docker run --rm --volumes-from pigen_work "$IMG" sh -c 'du -sk /pi-gen/work 2>/dev/null | cut -f1' 2>/dev/null | awk '{print $1*1024}')
    b=$(( b + ${w:-0} ))
  fi
  echo SIZE:$b
else
  echo CACHE:no
fi
)BASH";

// The marker only when the folder is really gone: a failed removal is no clear.
const char* const pi_cache_clear_script = R"BASH(
docker rm -fv pigen_work >/dev/null 2>&1 || true
rm -rf "$HOME/pelk-builder-pi/cache"
docker image rm -f pi-gen >/dev/null 2>&1 || true
[ -e "$HOME/pelk-builder-pi/cache" ] || echo CLEARED
)BASH";

PiCacheInfo read_pi_cache_lines(const std::vector<std::string>& lines) {
  constexpr std::string_view kSize = "SIZE:";
  PiCacheInfo info;
  for (const auto& line : lines) {
    std::string_view text = trim_whitespace(line);
    if (text == "CACHE:yes") info.present = true;
    // Only the first SIZE: line that parses sets bytes: for "SIZE:abc" then "SIZE:77" bytes is 77,
    // and a later "SIZE:2" never replaces an earlier "SIZE:1".
    if (!info.bytes && text.substr(0, kSize.size()) == kSize)
      info.bytes = parse_unsigned_decimal(trim_whitespace(text.substr(kSize.size())));
  }
  return info;
}

PiCacheInfo pi_cache_info_task(const std::string& distro, const ServiceAddresses& services) {
  if (!is_valid_distro_name(distro)) return {};
  KeptLines lines;
  auto run = run_wsl_bash(
      distro, false, pi_cache_info_script, [&](const std::string& line) { collect_line(line, lines); },
      WslScriptLimits(services.pi_check_limit, services.pi_cache_info_limit));
  if (!run) {
    PiCacheInfo none;
    // busy and unreachable exclude each other; an absent WSL or a refused script leaves both
    // false, which reads as no cache.
    none.busy = run.error() == kWslScriptBusy;
    none.unreachable = !none.busy && !is_wsl_absent(run.error()) && !is_script_refused(run.error());
    return none;
  }
  return read_pi_cache_lines(lines.lines());
}

Status pi_cache_clear_task(const std::string& distro, const ServiceAddresses& services) {
  if (!is_valid_distro_name(distro)) return fail("Bad Linux name");
  bool cleared = false;
  // Only the store has a limit: a clear that has begun is never cut off.
  auto run = run_wsl_bash(
      distro, false, pi_cache_clear_script,
      [&](const std::string& line) { cleared = cleared || trim_whitespace(line) == "CLEARED"; },
      WslScriptLimits(services.pi_check_limit, std::nullopt));
  // A time-out gets the advice sentence; any other runner error is returned as its own text.
  if (!run && run.error() == kPastTimeLimit)
    return fail("Linux (" + distro + ") did not answer, so the cache was not cleared." + unanswered_advice());
  if (!run) return std::move(run).take_error();
  // A run that ended without printing CLEARED is a failure, as when rm failed and the folder is
  // still there.
  if (!cleared) return fail("Could not clear the cache");
  return {};
}

json::Value serialize_pi_cache_info(const PiCacheInfo& info) {
  json::Value value = json::Value::object();
  value.set("present", info.present)
      .set("bytes", info.bytes ? json::Value(static_cast<unsigned long long>(*info.bytes)) : json::Value());
  if (info.unreachable) value.set("unreachable", true);
  if (info.busy) value.set("busy", true);
  return value;
}

}  // namespace pelk
