#include "util/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>

#include "util/unique_fd.h"

namespace pelk {

void for_each_entry(int dir_fd, const std::function<bool(const char* name, unsigned char type)>& each) {
  UniqueFd listing(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr;
  if (!dir) return;
  listing.release();  // the listing owns it now
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (!each(name, entry->d_type)) break;
  }
  ::closedir(dir);
}

}  // namespace pelk
