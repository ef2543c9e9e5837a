/*
 * Decides what kind of project a folder tree holds by looking for marker files and folders. The
 * three find functions share one depth-limited pre-order search that a predicate drives. Node
 * projects are found differently: every folder with a package.json is collected first, then one
 * with src-tauri is preferred. Subfolders are sorted before the descent, so the answer does not
 * depend on the order the file system lists them in. A listing failure ends a search with that
 * error rather than a partial answer.
 */
#include "engine/project_kinds.h"

#include <algorithm>

#include "engine/read_json_file.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/text.h"

namespace pelk::engine {

namespace fs = std::filesystem;

namespace {

// The top level plus two levels down, as the message in require_node_root says.
constexpr int kSearchDepth = 2;

Result<std::vector<fs::path>> sorted_subfolders(const fs::path& dir) {
  auto folders = list_subfolders(dir);
  if (!folders) return folders;
  // path::compare orders "B" before "a".
  std::sort(folders->begin(), folders->end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  return folders;
}

template <class Marker>
Result<std::optional<fs::path>> search(const fs::path& dir, int depth, Marker fits) {
  Result<bool> fitting = fits(dir);
  if (!fitting) return std::move(fitting).take_error();
  // A folder that fits is returned before its subfolders are looked at.
  if (*fitting) return std::optional<fs::path>(dir);
  if (depth <= 0) return std::optional<fs::path>();
  auto subs = sorted_subfolders(dir);
  if (!subs) return std::move(subs).take_error();
  for (const auto& sub : *subs) {
    auto found = search(sub, depth - 1, fits);
    // Stops on an error or on a found path; only a clean "none" moves on to the next sibling.
    if (!found || *found) return found;
  }
  return std::optional<fs::path>();
}

bool exists_as_anything(const fs::path& p) {
  std::error_code ec;
  // symlink_status lets a dangling link count as present. A status error yields an unknown status,
  // which exists treats as absent.
  return fs::exists(fs::symlink_status(p, ec));
}

Result<bool> is_pigen_root(const fs::path& dir) {
  fs::path image = dir / "image";
  if (!is_existing_file(image / "build.sh")) return false;
  auto subs = list_subfolders(image);
  if (!subs) return std::move(subs).take_error();
  for (const auto& sub : *subs) {
    std::string name = path_text(sub.filename());
    // Needs a folder whose name begins with "stage-", such as stage-corvane; stage0 alone does not
    // qualify.
    if (count_scalars(name) >= 6 && name.rfind("stage-", 0) == 0) return true;
  }
  return false;
}

Result<bool> is_image_maker_root(const fs::path& dir) {
  return is_existing_file(dir / "build_image.py") && is_existing_dir(dir / "payload");
}

Result<bool> is_script_root(const fs::path& dir) {
  // package.json and Cargo.toml block a match in any form, even as a folder.
  return is_existing_file(dir / "install.sh") && !exists_as_anything(dir / "package.json") &&
         !exists_as_anything(dir / "Cargo.toml");
}

}  // namespace

Result<std::vector<fs::path>> list_subfolders(const fs::path& dir) {
  std::vector<fs::path> folders;
  Status listed = list_folder(dir, [&](int dir_fd, const char* name, unsigned char type) {
    if (is_folder_entry(dir_fd, name, type)) folders.push_back(dir / name);
    // Returning true asks list_folder to go on listing.
    return true;
  });
  if (!listed) return std::move(listed).take_error();
  return folders;
}

Result<std::optional<fs::path>> find_pigen_root(const fs::path& dir, int depth) {
  return search(dir, depth, is_pigen_root);
}
Result<std::optional<fs::path>> find_image_maker_root(const fs::path& dir, int depth) {
  return search(dir, depth, is_image_maker_root);
}
Result<std::optional<fs::path>> find_script_root(const fs::path& dir, int depth) {
  return search(dir, depth, is_script_root);
}

Status collect_package_roots(const fs::path& dir, int depth, std::vector<fs::path>& roots) {
  // A folder is recorded before its subfolders, and collection continues below a folder already
  // recorded.
  if (is_existing_file(dir / "package.json")) roots.push_back(dir);
  if (depth <= 0) return {};
  auto subs = sorted_subfolders(dir);
  if (!subs) return std::move(subs).take_error();
  for (const auto& sub : *subs) {
    auto name = sub.filename().native();
    if (name == ".git" || name == "__MACOSX" || name == "src-tauri" || name == "node_modules") continue;
    if (auto collected = collect_package_roots(sub, depth - 1, roots); !collected) return collected;
  }
  return {};
}

Result<std::optional<fs::path>> find_node_root(const fs::path& dir) {
  std::vector<fs::path> roots;
  if (auto collected = collect_package_roots(dir, kSearchDepth, roots); !collected)
    return std::move(collected).take_error();
  // A later root that has src-tauri wins over an earlier one without it.
  for (const auto& root : roots)
    if (is_existing_dir(root / "src-tauri")) return std::optional<fs::path>(root);
  if (roots.empty()) return std::optional<fs::path>();
  return std::optional<fs::path>(roots.front());
}

Result<fs::path> require_node_root(const std::optional<fs::path>& root) {
  if (!root) return fail("No package.json found in the zip (looked at the top level and two folders down)");
  return *root;
}

bool is_expo_project(const fs::path& root) {
  auto package = read_project_json(root / "package.json");
  // An unreadable file, a parse failure or a non-object file counts as not Expo.
  if (!package || !package->is_object()) return false;
  auto depends_on_expo = [&](std::string_view key) {
    const json::Value* deps = package->find(key);
    // Only an object of dependencies counts, and the key "expo" is enough whatever its value, even
    // null; an array that lists expo does not count.
    return deps && deps->is_object() && deps->find("expo") != nullptr;
  };
  if (!depends_on_expo("dependencies") && !depends_on_expo("devDependencies")) return false;
  for (const char* config : {"app.json", "app.config.js", "app.config.ts"})
    if (is_existing_file(root / config)) return true;
  return false;
}

}  // namespace pelk::engine
