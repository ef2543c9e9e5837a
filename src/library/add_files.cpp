#include "library/add_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "library/filing.h"
#include "library/library_root.h"
#include "library/names.h"
#include "util/file_system.h"
#include "util/page_path.h"
#include "util/text.h"
#include "util/tree_removal.h"

namespace pelk {

namespace {

std::string comparable(std::string_view path) {
  std::string out = to_lower(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// True when the build folder is the item or lies inside it: removing the item would take
// the build with it.
bool holds_folder(const std::filesystem::path& item, const std::filesystem::path& folder) {
  std::error_code ec;
  auto outer = std::filesystem::weakly_canonical(item, ec);
  if (ec) return true;
  auto inner = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return true;
  auto o = outer.native(), i = inner.native();
  return i == o || (i.size() > o.size() && i.compare(0, o.size(), o) == 0 && i[o.size()] == '/');
}

}  // namespace

bool lies_inside_library(const std::string& item, const std::string& root) {
  std::string prefix = comparable(root);
  while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  prefix += '\\';
  return comparable(item).compare(0, prefix.size(), prefix) == 0;
}

Result<std::vector<std::string>> add_files(App& app, const std::string& project, const std::string& id,
                                           const std::vector<std::string>& paths, bool move_from_library) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto build = build_dir(root.value(), project, id);
  if (!build) return std::move(build).take_error();
  // The kinds' sub-folders the build had before: one this call makes goes again with it.
  std::vector<std::filesystem::path> new_folders;
  for (const char* kind : kKindFolders)
    if (!is_existing_dir(build.value() / kind)) new_folders.push_back(build.value() / kind);

  std::vector<std::filesystem::path> filed_paths, moved_items;
  std::vector<std::string> names;
  for (const auto& text : paths) {
    std::filesystem::path item = path_from_page_text(text);
    struct stat st;
    if (::stat(item.c_str(), &st) != 0) continue;
    // An item given twice moves once, as it did when it left its place at once.
    if (std::find(moved_items.begin(), moved_items.end(), item) != moved_items.end()) continue;
    auto filed = file_item(build.value(), item);
    if (!filed) {
      // Only what this call added goes; nothing was moved yet, so nothing is lost.
      for (const auto& path : filed_paths) remove_tree(path);
      for (const auto& folder : new_folders) ::rmdir(folder.c_str());
      return std::move(filed).take_error();
    }
    filed_paths.push_back(build.value() / filed->folder / filed->name);
    if (move_from_library && lies_inside_library(item.native(), path_text(root.value())) &&
        !holds_folder(item, build.value()))
      moved_items.push_back(item);
    names.push_back(filed->name);
  }
  // Every item has its copy: only now do the moved ones leave their place. What stays is
  // named: a move that left its source is no move.
  std::vector<std::pair<std::string, std::string>> stayed;  // the item, and what of it stayed why
  std::size_t unnamed = 0;
  for (const auto& item : moved_items) {
    TreeRemoval removal = remove_tree_noting_left(item);
    if (removal.complete) continue;
    if (stayed.size() < kNamedLeft)
      stayed.emplace_back(path_text(item), what_was_left(removal, path_text(item.filename())));
    else
      ++unnamed;
  }
  if (stayed.size() == 1)
    return fail("Added to build " + id + ", but " + stayed[0].first + " stayed where it was (" + stayed[0].second + ")");
  if (!stayed.empty()) {
    std::vector<std::string> named;
    for (const auto& [item, why] : stayed) named.push_back(item + " (" + why + ")");
    return fail("Added to build " + id + ", but these stayed where they were: " + join_texts(named, "; ") +
                (unnamed > 0 ? "; and " + std::to_string(unnamed) + " more" : ""));
  }
  return names;
}

}  // namespace pelk
