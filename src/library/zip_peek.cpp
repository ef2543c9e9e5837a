/*
 * Looks inside zip archives without unpacking them. One check tells whether a zip holds a pi-gen
 * project; another reads a desktop app's version from its tauri.conf.json. Both open the archive
 * through zip::ZipArchive and match entry names after turning backslashes into slashes. A zip that
 * cannot be opened yields false or nothing, and desktop_app_version tries each zip path in turn.
 */
#include "library/zip_peek.h"

#include <algorithm>

#include "library/build_numbers.h"
#include "library/filing.h"
#include "util/json.h"
#include "util/text.h"
#include "util/zip/zip_archive.h"

namespace pelk {

namespace {

// Only this many bytes of the chosen config are read.
constexpr std::size_t kConfigReadLimit = 1'000'000;

std::string slashed(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool is_pi_gen_zip(const std::filesystem::path& zip) {
  auto archive = zip::ZipArchive::open(zip);
  if (!archive) return false;
  bool build_script = false, stage = false;
  const auto& entries = archive->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry that fails its check is passed over here, while the version search below gives up
    // on the whole zip instead.
    if (!archive->check_entry(i)) continue;
    std::string name = slashed(entries[i].name);
    if (name == "image/build.sh" || ends_with(name, "/image/build.sh")) build_script = true;
    // The stage folder may sit at any depth, so an entry named "proj/image/stage-2/00-run.sh"
    // counts.
    if (name.find("image/stage-") != std::string::npos) stage = true;
    if (build_script && stage) return true;
  }
  return false;
}

std::optional<std::string> desktop_app_version_in_zip(const std::filesystem::path& zip) {
  auto archive = zip::ZipArchive::open(zip);
  if (!archive) return std::nullopt;
  const auto& entries = archive->entries();
  std::optional<std::size_t> kept;
  std::size_t kept_depth = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!archive->check_entry(i)) return std::nullopt;
    const auto& entry = entries[i];
    if (entry.is_dir() || entry.is_symlink()) continue;
    std::string name = slashed(entry.name);
    if (name != "tauri.conf.json" && !ends_with(name, "/tauri.conf.json")) continue;
    if (name.find("node_modules/") != std::string::npos) continue;
    // Depth is the count of slashes: "tauri.conf.json" has 0 and "app/src-tauri/tauri.conf.json"
    // has 2, so the top one wins. The strict < keeps the first of equal depth.
    std::size_t depth = static_cast<std::size_t>(std::count(name.begin(), name.end(), '/'));
    if (!kept || depth < kept_depth) {
      kept = i;
      kept_depth = depth;
    }
  }
  if (!kept) return std::nullopt;
  auto bytes = archive->read_prefix(*kept, kConfigReadLimit);
  if (!bytes || !is_valid_utf8(bytes.value())) return std::nullopt;
  std::string_view text = bytes.value();
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  auto config = json::parse(text);
  if (!config) return std::nullopt;
  const json::Value* version = config->find("version");
  std::string found;
  if (version) {
    // A top-level version that is not a string ends the search; package.version is read only when
    // there is no top-level version at all.
    if (!version->is_string()) return std::nullopt;
    found = version->as_string();
  } else {
    const json::Value* package = config->find("package");
    const json::Value* inner = package ? package->find("version") : nullptr;
    if (!inner || !inner->is_string()) return std::nullopt;
    found = inner->as_string();
  }
  // The text is returned as written, not in the form parse_build_number reads it.
  if (!parse_build_number(found)) return std::nullopt;
  return found;
}

std::optional<std::string> desktop_app_version(const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    if (!is_zip_file(path)) continue;
    if (auto version = desktop_app_version_in_zip(path)) return version;
  }
  return std::nullopt;
}

}  // namespace pelk
