#include "library/library_target.h"

#include <sys/stat.h>

#include "library/names.h"

namespace pelk {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Result<std::filesystem::path> resolve_library_target(const std::filesystem::path& root,
                                                     const std::optional<std::string>& project,
                                                     const std::optional<std::string>& id,
                                                     const std::optional<std::string>& rel) {
  if (!project) return root;
  if (!id) return project_dir(root, *project);
  auto dir = build_dir(root, *project, *id);
  if (!dir || !rel) return dir;

  const std::string& text = *rel;
  // A leading separator roots the path and a drive or share prefix leaves the build.
  if (!text.empty() && is_separator(text[0])) return fail("Invalid path");
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return fail("Invalid path");
  std::filesystem::path path = dir.value();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return fail("Invalid path");
    path /= part;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail("That file no longer exists");
  return path;
}

}  // namespace pelk
