#pragma once
// The pi-gen base kept between Raspberry Pi image builds in the distribution's default user's
// home, with its Docker container and image: how large it is, and removing it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_addresses.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

struct PiCacheInfo {
  bool present = false;
  std::optional<std::uint64_t> bytes;
  // WSL is there but the script did not answer: nothing is known of the cache.
  bool unreachable = false;
  // The script could not start within its limit for another of the program's looks into the
  // distribution: nothing is known of the cache yet.
  bool busy = false;
};

// Never fails: a bad name, an absent WSL or a distribution that does not take the script reads
// as no cache; a script that runs past the services' pi_cache_info_limit, or cannot run
// although wsl.exe is there, as no cache that is unreachable; one that waited that limit for
// another look as no cache that is busy.
PiCacheInfo pi_cache_info_task(const std::string& distro, const ServiceAddresses& services);

// Success, or "Bad Linux name", the WSL runner's error text, a sentence that Linux did not
// answer when storing the script took past the services' pi_check_limit, or "Could not clear
// the cache". The clearing itself takes as long as it takes.
Status pi_cache_clear_task(const std::string& distro, const ServiceAddresses& services);

// What the info script printed: "CACHE:yes" and the first usable "SIZE:" line.
PiCacheInfo read_pi_cache_lines(const std::vector<std::string>& lines);

// {present, bytes} in this order, then "unreachable": true or "busy": true where it is.
json::Value serialize_pi_cache_info(const PiCacheInfo& info);

extern const char* const pi_cache_info_script;
extern const char* const pi_cache_clear_script;

}  // namespace pelk
