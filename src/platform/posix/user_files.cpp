#include "platform/posix/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/known_folders.h"
#include "util/atomic_file.h"
#include "util/file_system.h"
#include "util/os_error.h"
#include "util/unique_fd.h"

namespace pelk::posix {

namespace {

constexpr const char* kFolderName = "pelk-builder-logs";

// A folder itself (a link is not followed) that this user owns and no one else may enter.
bool is_private_folder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::filesystem::path usual_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && is_private_folder(runtime)) return std::filesystem::path(runtime) / kFolderName;
  // The temporary folder is shared: the name is this user's, and the folder is checked below.
  return temp_folder() / (std::string(kFolderName) + "-" + std::to_string(::geteuid()));
}

Result<std::filesystem::path> private_folder() {
  std::filesystem::path folder = usual_folder();
  if (auto made = create_dir_all(folder.parent_path()); !made) return std::move(made).take_error();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error_text());
  if (is_private_folder(folder)) return folder;
  // Not ours alone, whoever made it so: it stays untouched, and a folder no one else can
  // have made or entered takes the file.
  std::string own = folder.native() + "-XXXXXX";
  if (!::mkdtemp(own.data())) return fail(last_os_error_text());
  return std::filesystem::path(own);
}

}  // namespace

Result<std::filesystem::path> write_user_file(const std::string& file_name, std::string_view bytes) {
  auto folder = private_folder();
  if (!folder) return folder;
  std::filesystem::path file = folder.value() / file_name;
  if (auto written = replace_file_atomically(file, bytes, 0600); !written) return std::move(written).take_error();
  return file;
}

}  // namespace pelk::posix
