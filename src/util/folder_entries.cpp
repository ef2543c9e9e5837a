/*
 * Lists folders by reading raw getdents64 records from the caller's descriptor into one heap
 * block, skipping "." and "..". entry_names and list_folder build on for_each_entry. list_folder
 * opens its own descriptor and turns a read failure, or an open failure that is_shortage picks
 * out, into a folder_not_listed sentence. is_folder_entry calls fstatat only when the record's
 * type cannot tell.
 */
#include "util/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "util/os_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

// Entries read per call: a few dozen, with room for the longest name.
constexpr std::size_t kBlockSize = 8192;

}  // namespace

int for_each_entry(int dir_fd, const std::function<bool(const char* name, unsigned char type)>& each) {
  // Rewinding first makes every listing start at the beginning, so the same descriptor lists in
  // full again after an earlier listing.
  if (::lseek(dir_fd, 0, SEEK_SET) != 0) return errno;
  auto block = std::make_unique<char[]>(kBlockSize);
  for (;;) {
    ssize_t got = ::getdents64(dir_fd, block.get(), kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
      // Each record's d_reclen is the step to the next one within the bytes returned.
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      // A stop by each answers 0, the same as reading to the end.
      if (!each(name, entry->d_type)) return 0;
    }
  }
}

std::optional<std::vector<std::string>> entry_names(int dir_fd) {
  std::vector<std::string> names;
  int unread = for_each_entry(dir_fd, [&](const char* name, unsigned char) {
    names.emplace_back(name);
    return true;
  });
  if (unread) return std::nullopt;
  return names;
}

Status list_folder(const std::filesystem::path& folder,
                   const std::function<bool(int dir_fd, const char* name, unsigned char type)>& each) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    int error = errno;
    if (is_shortage(error)) return fail(folder_not_listed(path_text(folder), "opened", error));
    // Any other open failure, ENOENT among them, lists nothing and succeeds.
    return {};
  }
  int unread =
      for_each_entry(dir.get(), [&](const char* name, unsigned char type) { return each(dir.get(), name, type); });
  if (unread) return fail(folder_not_listed(path_text(folder), "read", unread));
  return {};
}

bool is_folder_entry(int dir_fd, const char* name, unsigned char type) {
  if (type != DT_LNK && type != DT_UNKNOWN) return type == DT_DIR;
  struct stat st;
  return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool is_shortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

std::string folder_not_listed(std::string_view folder, const char* what_failed, int error) {
  return std::string(folder) + " could not be " + what_failed + ": " + os_error_text(error);
}

}  // namespace pelk
