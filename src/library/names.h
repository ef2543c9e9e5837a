#pragma once
// Project names and the two resolvers that turn a project name and a build id into folders.
#include <filesystem>
#include <string>

#include "util/result.h"

namespace pelk {

// The cleaned name (trimmed, trailing dots and blanks removed), or why it cannot be used as a
// folder's name: empty, a leading dot, a character Windows forbids, a name it reserves.
Result<std::string> clean_existing_name(std::string_view name);
// The same for a name the library is to give (a new project, a rename): at most 80 characters.
Result<std::string> validate_name(std::string_view name);

// A project folder and the project's name as the library records it: the cleaned name as
// asked for, which is what a case-insensitive file system answers as the folder's last
// component.
struct ProjectRef {
  std::filesystem::path dir;  // the folder as it exists on disk
  std::string name;
};

Result<ProjectRef> resolve_project(const std::filesystem::path& root, std::string_view name);
Result<std::filesystem::path> project_dir(const std::filesystem::path& root, std::string_view name);
Result<std::filesystem::path> build_dir(const std::filesystem::path& root, std::string_view project,
                                        std::string_view id);

// The entry of folder whose name equals name when letter case is ignored (the exact name
// first), as a case-insensitive file system finds it; empty when there is none. Fails, naming
// the folder and why, where it cannot be listed in full for want of descriptors or memory:
// none found would be an answer short unseen.
Result<std::filesystem::path> find_entry_any_case(const std::filesystem::path& folder, std::string_view name);

}  // namespace pelk
