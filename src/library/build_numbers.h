#pragma once
// Build numbers: dotted decimal parts, compared part by part as numbers; the build folder's
// name and the build's id.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelk {

using BuildNumber = std::vector<std::uint64_t>;

// Parts of 1 to 9 ASCII digits separated by single dots; anything else is no build number.
std::optional<BuildNumber> parse_build_number(std::string_view text);
// <0, 0, >0; a longer number wins on an equal prefix.
int compare_build_numbers(const BuildNumber& a, const BuildNumber& b);
// Each part without leading zeros, joined with dots.
std::string canonical_build_number(const BuildNumber& parts);

struct BuildFolder {
  BuildNumber number;
  std::string name;  // the folder's name exactly as written
};

// The project's build folders, highest first; equal numbers keep the listing's order. A
// project folder that does not exist has none; one that cannot be listed in full for want of
// descriptors or memory fails with a sentence naming it and why, never answering short.
Result<std::vector<BuildFolder>> list_build_numbers(const std::filesystem::path& project_dir);
// One past the highest build, else the project's first build number, else "0.0.0"; fails as
// the listing does, never taking a number lower than a build's.
Result<std::string> next_build_number(const std::filesystem::path& project_dir);
// The number after this one: its last part raised by one. A last part already at the
// largest value gets a further part instead, so the answer is always a valid build number.
BuildNumber successor_build_number(BuildNumber number);

enum class VersionPass { Zips, Documents };

// The version a dropped build is filed under, taken from the first name that holds one.
std::optional<std::string> version_from_names(const std::vector<std::filesystem::path>& paths,
                                              VersionPass pass);
// Takes the run of digits and dots just ended as the best version when it is a build number
// of three or more parts greater than the best so far; empties the run.
void keep_best_version(std::optional<BuildNumber>& best, std::string& run);

}  // namespace pelk
