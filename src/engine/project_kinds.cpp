#include "engine/project_kinds.h"

#include <algorithm>

#include "engine/read_json_file.h"
#include "util/file_system.h"
#include "util/text.h"

namespace pelk::engine {

namespace fs = std::filesystem;

namespace {

constexpr int kSearchDepth = 2;

std::vector<fs::path> sorted_subfolders(const fs::path& dir) {
  auto folders = list_subfolders(dir);
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  return folders;
}

template <class Marker>
std::optional<fs::path> search(const fs::path& dir, int depth, Marker fits) {
  if (fits(dir)) return dir;
  if (depth <= 0) return std::nullopt;
  for (const auto& sub : sorted_subfolders(dir))
    if (auto found = search(sub, depth - 1, fits)) return found;
  return std::nullopt;
}

bool exists_as_anything(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

bool is_pigen_root(const fs::path& dir) {
  fs::path image = dir / "image";
  if (!is_existing_file(image / "build.sh")) return false;
  for (const auto& sub : list_subfolders(image)) {
    std::string name = path_text(sub.filename());
    if (count_scalars(name) >= 6 && name.rfind("stage-", 0) == 0) return true;
  }
  return false;
}

bool is_image_maker_root(const fs::path& dir) {
  return is_existing_file(dir / "build_image.py") && is_existing_dir(dir / "payload");
}

bool is_script_root(const fs::path& dir) {
  return is_existing_file(dir / "install.sh") && !exists_as_anything(dir / "package.json") &&
         !exists_as_anything(dir / "Cargo.toml");
}

}  // namespace

std::vector<fs::path> list_subfolders(const fs::path& dir) {
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return folders;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !type_ec) folders.push_back(it->path());
  }
  return folders;
}

std::optional<fs::path> find_pigen_root(const fs::path& dir, int depth) { return search(dir, depth, is_pigen_root); }
std::optional<fs::path> find_image_maker_root(const fs::path& dir, int depth) {
  return search(dir, depth, is_image_maker_root);
}
std::optional<fs::path> find_script_root(const fs::path& dir, int depth) { return search(dir, depth, is_script_root); }

void collect_package_roots(const fs::path& dir, int depth, std::vector<fs::path>& roots) {
  if (is_existing_file(dir / "package.json")) roots.push_back(dir);
  if (depth <= 0) return;
  for (const auto& sub : sorted_subfolders(dir)) {
    auto name = sub.filename().native();
    if (name == ".git" || name == "__MACOSX" || name == "src-tauri" || name == "node_modules") continue;
    collect_package_roots(sub, depth - 1, roots);
  }
}

std::optional<fs::path> find_node_root(const fs::path& dir) {
  std::vector<fs::path> roots;
  collect_package_roots(dir, kSearchDepth, roots);
  for (const auto& root : roots)
    if (is_existing_dir(root / "src-tauri")) return root;
  if (roots.empty()) return std::nullopt;
  return roots.front();
}

Result<fs::path> require_node_root(const std::optional<fs::path>& root) {
  if (!root) return fail("No package.json found in the zip (looked at the top level and two folders down)");
  return *root;
}

bool is_expo_project(const fs::path& root) {
  auto package = read_project_json(root / "package.json");
  if (!package || !package->is_object()) return false;
  auto depends_on_expo = [&](std::string_view key) {
    const json::Value* deps = package->find(key);
    return deps && deps->is_object() && deps->find("expo") != nullptr;
  };
  if (!depends_on_expo("dependencies") && !depends_on_expo("devDependencies")) return false;
  for (const char* config : {"app.json", "app.config.js", "app.config.ts"})
    if (is_existing_file(root / config)) return true;
  return false;
}

}  // namespace pelk::engine
