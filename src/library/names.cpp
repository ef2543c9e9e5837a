#include "library/names.h"

#include <sys/stat.h>

#include <array>

#include "library/build_numbers.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/text.h"

namespace pelk {

namespace {

bool is_forbidden(char32_t c) {
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

constexpr std::array<std::string_view, 8> kReservedNames = {"CON",  "PRN",  "AUX",  "NUL",
                                                            "COM1", "COM2", "LPT1", "LPT2"};

}  // namespace

Result<std::string> clean_existing_name(std::string_view name) {
  std::string_view cleaned = trim_whitespace(name);
  while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == ' '))
    cleaned.remove_suffix(1);
  if (cleaned.empty()) return fail("Name cannot be empty");
  if (cleaned.front() == '.') return fail("Name cannot start with a dot");
  for (std::size_t i = 0; i < cleaned.size();) {
    if (is_forbidden(next_scalar(cleaned, i)))
      return fail("Name cannot contain any of \\ / : * ? \" < > |");
  }
  std::string upper = to_upper(cleaned);
  for (auto reserved : kReservedNames)
    if (upper == reserved) return fail("That name is reserved by Windows");
  return std::string(cleaned);
}

Result<std::string> validate_name(std::string_view name) {
  auto cleaned = clean_existing_name(name);
  if (cleaned && count_scalars(cleaned.value()) > 80) return fail("Name is too long (80 characters max)");
  return cleaned;
}

Result<std::filesystem::path> find_entry_any_case(const std::filesystem::path& folder, std::string_view name) {
  struct stat st;
  std::filesystem::path exact = folder / std::string(name);
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::string wanted = to_lower(name);
  std::filesystem::path found;
  Status listed = list_folder(folder, [&](int, const char* entry, unsigned char) {
    if (to_lower(entry) != wanted) return true;
    found = folder / entry;
    return false;
  });
  if (!listed) return fail("Could not look for " + std::string(name) + ": " + listed.error());
  return found;
}

Result<ProjectRef> resolve_project(const std::filesystem::path& root, std::string_view name) {
  // A folder made on disk by hand may have a longer name than the library gives: it is still
  // the project's name.
  auto cleaned = clean_existing_name(name);
  if (!cleaned) return std::move(cleaned).take_error();
  // Windows finds the folder whatever the letter case; so does the library here.
  auto dir = find_entry_any_case(root, cleaned.value());
  if (!dir) return std::move(dir).take_error();
  if (dir->empty() || !is_existing_dir(*dir)) return fail("Project '" + cleaned.value() + "' not found");
  return ProjectRef{std::move(dir).value(), std::move(cleaned).value()};
}

Result<std::filesystem::path> project_dir(const std::filesystem::path& root, std::string_view name) {
  auto project = resolve_project(root, name);
  if (!project) return std::move(project).take_error();
  return std::move(project->dir);
}

Result<std::filesystem::path> build_dir(const std::filesystem::path& root, std::string_view project,
                                        std::string_view id) {
  if (!parse_build_number(id)) return fail("'" + std::string(id) + "' is not a valid build number");
  auto dir = project_dir(root, project);
  if (!dir) return dir;
  std::filesystem::path path = dir.value() / std::string(id);
  if (!is_existing_dir(path)) return fail("Build " + std::string(id) + " not found");
  return path;
}

}  // namespace pelk
