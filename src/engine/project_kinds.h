#pragma once
// Recognising what kind of project an unpacked zip holds, by the files in its folders.
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/step_outcome.h"
#include "util/result.h"

namespace pelk::engine {

// Each looks at the folder, then, while depth > 0, at its subfolders in byte order of their
// names with depth - 1; the first folder that fits wins. A folder that could not be read to
// its end tells nothing of the kind: the answer is then the sentence naming it.
Result<std::optional<std::filesystem::path>> find_pigen_root(const std::filesystem::path& dir, int depth);
Result<std::optional<std::filesystem::path>> find_image_maker_root(const std::filesystem::path& dir, int depth);
Result<std::optional<std::filesystem::path>> find_script_root(const std::filesystem::path& dir, int depth);

// Every folder holding a package.json file, in pre-order; node_modules, src-tauri, .git and
// __MACOSX are never entered.
Status collect_package_roots(const std::filesystem::path& dir, int depth, std::vector<std::filesystem::path>& roots);
// The first package root with a src-tauri folder, else the first package root.
Result<std::optional<std::filesystem::path>> find_node_root(const std::filesystem::path& dir);
Result<std::filesystem::path> require_node_root(const std::optional<std::filesystem::path>& root);

// The folders among a folder's entries (links followed), in listing order; as
// list_folder lists them.
Result<std::vector<std::filesystem::path>> list_subfolders(const std::filesystem::path& dir);

// package.json depends on expo and an Expo configuration file is there.
bool is_expo_project(const std::filesystem::path& root);

}  // namespace pelk::engine
