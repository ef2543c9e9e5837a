#include "platform/posix/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/known_folders.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace pelk::posix {

namespace {

constexpr const char* kFolderName = "pelk-builder-logs";
// mkdtemp's "XXXXXX".
constexpr std::size_t kOwnSuffix = 7;

struct Folder {
  UniqueFd fd;
  std::filesystem::path path;
};

// The folder name of the open folder dir_fd itself (a link is not followed), open, when this
// user owns it and no one else may enter it.
UniqueFd open_private_folder(int dir_fd, const char* name) {
  UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return {};
  return fd;
}

// Where the folder goes: the folder holding it, and its name there.
std::pair<std::filesystem::path, std::string> usual_place() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && open_private_folder(AT_FDCWD, runtime)) return {runtime, kFolderName};
  // The temporary folder is shared: the name is this user's, and the folder is checked below.
  return {temp_folder(), std::string(kFolderName) + "-" + std::to_string(::geteuid())};
}

// A folder "<name>-XXXXXX" of this user's alone that an earlier call made. A parent that
// could not be read to its end is no proof that there is none.
Result<std::optional<Folder>> earlier_own_folder(int parent_fd, const std::filesystem::path& parent,
                                                 const std::string& name) {
  std::optional<Folder> found;
  int unread = for_each_entry(parent_fd, [&](const char* entry, unsigned char) {
    std::string_view candidate = entry;
    if (candidate.size() != name.size() + kOwnSuffix || candidate.compare(0, name.size(), name) != 0 ||
        candidate[name.size()] != '-')
      return true;
    if (UniqueFd fd = open_private_folder(parent_fd, entry)) {
      found = Folder{std::move(fd), parent / entry};
      return false;
    }
    return true;
  });
  if (unread) return fail(folder_not_listed(path_text(parent), "read", unread));
  return found;
}

Result<Folder> private_folder() {
  auto [parent, name] = usual_place();
  if (auto made = create_dir_all(parent); !made) return std::move(made).take_error();
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd) return fail(last_os_error_text());
  if (::mkdirat(parent_fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error_text());
  if (UniqueFd fd = open_private_folder(parent_fd.get(), name.c_str())) return Folder{std::move(fd), parent / name};
  // Not ours alone, whoever made it so: it stays untouched, and a folder no one else can
  // have made or entered takes the file, the same one every time.
  auto earlier = earlier_own_folder(parent_fd.get(), parent, name);
  if (!earlier) return std::move(earlier).take_error();
  if (*earlier) return std::move(**earlier);
  std::string own = (parent / name).native() + "-XXXXXX";
  if (!::mkdtemp(own.data())) return fail(last_os_error_text());
  std::filesystem::path made(own);
  UniqueFd fd = open_private_folder(parent_fd.get(), made.filename().c_str());
  if (!fd) return fail("The folder " + own + " was changed by someone else as it was made");
  return Folder{std::move(fd), std::move(made)};
}

}  // namespace

Result<std::filesystem::path> write_user_file(const std::string& file_name, const FileBytesWriter& write) {
  auto folder = private_folder();
  if (!folder) return std::move(folder).take_error();
  if (auto written = replace_file_at(folder->fd.get(), file_name, write, 0600); !written)
    return std::move(written).take_error();
  return folder->path / file_name;
}

}  // namespace pelk::posix
