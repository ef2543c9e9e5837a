#include "platform/windows/user_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/known_folders.h"
#include "util/file_system.h"
#include "util/os_error.h"
#include "util/unique_fd.h"

namespace pelk::windows {

Result<std::filesystem::path> write_user_file(const std::string& file_name, const FileBytesWriter& write) {
  std::filesystem::path folder = temp_folder() / "pelk-builder-logs";
  if (auto made = create_dir_all(folder); !made) return std::move(made).take_error();
  std::filesystem::path file = folder / file_name;
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return fail(last_os_error_text());
  if (auto written = write(fd.get()); !written) return std::move(written).take_error();
  if (fd.close() != 0) return fail(last_os_error_text());
  return file;
}

}  // namespace pelk::windows
