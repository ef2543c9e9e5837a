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

// What a move kept of an item: what its copy does not hold alike.
struct Kept {
  std::vector<std::string> named;  // the first few, by their path in the item
  std::size_t more = 0;
  bool left_out = false;  // a folder the copy leaves out is among them
};

// Whether the entry name of the open folder has its like at copy_path in the item's filed
// copy: a folder a folder, a file a regular file of the same size and last-write time, which
// the copy keeps. A link is looked at as the copy followed it.
bool filed_alike(int dir_fd, const char* name, const std::filesystem::path& copy_path) {
  struct stat source, copy;
  if (::fstatat(dir_fd, name, &source, 0) != 0 || ::lstat(copy_path.c_str(), &copy) != 0) return false;
  if (S_ISDIR(source.st_mode)) return S_ISDIR(copy.st_mode);
  return S_ISREG(source.st_mode) && S_ISREG(copy.st_mode) && source.st_size == copy.st_size &&
         source.st_mtim.tv_sec == copy.st_mtim.tv_sec && source.st_mtim.tv_nsec == copy.st_mtim.tv_nsec;
}

// Removes of a moved item only what its copy holds alike: the folders the copy left out, and
// anything added or changed since, stay where they are and are noted in kept.
TreeRemoval remove_filed(const std::filesystem::path& item, const std::filesystem::path& copy, Kept& kept) {
  return remove_tree_keeping(item, [&](int dir_fd, const char* name, const std::string& path) {
    if (filed_alike(dir_fd, name, path.empty() ? copy : copy / path)) return false;
    struct stat st;
    if (!path.empty() && is_left_out_folder(name) && ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
      kept.left_out = true;
    if (kept.named.size() < kNamedLeft)
      kept.named.push_back(lossy_utf8(path.empty() ? item.filename().native() : path));
    else
      ++kept.more;
    return true;
  });
}

// Why a moved item stayed: what was not filed, then what could not be removed.
std::string why_stayed(const std::filesystem::path& item, const Kept& kept, const TreeRemoval& removal) {
  std::vector<std::string> clauses;
  if (!kept.named.empty()) {
    std::string clause = listed_in_words(kept.named, kept.more) +
                         (kept.named.size() + kept.more == 1 ? " was" : " were") + " not filed";
    if (kept.left_out) clause += ": .git, target and node_modules folders are not filed into builds";
    clauses.push_back(std::move(clause));
  }
  if (!removal.complete) clauses.push_back(what_was_left(removal, path_text(item.filename())));
  return join_texts(clauses, "; ");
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

  std::vector<std::filesystem::path> filed_paths;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved_items;  // the item, its copy
  std::vector<std::string> names;
  for (const auto& text : paths) {
    std::filesystem::path item = path_from_page_text(text);
    struct stat st;
    if (::stat(item.c_str(), &st) != 0) continue;
    // An item given twice moves once, as it did when it left its place at once.
    if (std::any_of(moved_items.begin(), moved_items.end(), [&](const auto& moved) { return moved.first == item; }))
      continue;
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
      moved_items.emplace_back(item, filed_paths.back());
    names.push_back(filed->name);
  }
  // Every item has its copy: only now do the moved ones leave their place, and only as far
  // as they were filed. What stays is named: a move that left its source is no move.
  std::vector<std::pair<std::string, std::string>> stayed;  // the item, and what of it stayed why
  std::size_t unnamed = 0;
  for (const auto& [item, copy] : moved_items) {
    Kept kept;
    TreeRemoval removal = remove_filed(item, copy, kept);
    if (removal.complete && kept.named.empty()) continue;
    if (stayed.size() < kNamedLeft)
      stayed.emplace_back(path_text(item), why_stayed(item, kept, removal));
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
