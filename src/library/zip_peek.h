#pragma once
// What a drop looks for inside zips before anything is unpacked.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelk {

// A pi-gen project: an entry image/build.sh (at the top or below a folder) and an entry
// whose name holds "image/stage-". Unreadable zips are no pi-gen project.
bool is_pi_gen_zip(const std::filesystem::path& zip);

// The version in the least deep tauri.conf.json (outside node_modules) of one zip, when it
// is a build number; its text as written.
std::optional<std::string> desktop_app_version_in_zip(const std::filesystem::path& zip);

// The first zip among paths that yields such a version.
std::optional<std::string> desktop_app_version(const std::vector<std::filesystem::path>& paths);

}  // namespace pelk
