#pragma once
// The temporary file a copy is written into beside its target, ".pelk-copy-XXXXXX", before it
// gets its own name. The copying process holds the file's lock for the whole copy, and the
// system drops the lock with the process however that ends: a temporary file whose lock
// nobody holds is what a copy cut off by a kill left, and goes. Where the file system offers
// no locks, nobody can hold one, so only this process's own copies are known to be running
// (the rule of util/folder_lock.h): a copy of another process there finds its file gone and
// fails, naming why.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"
#include "util/unique_fd.h"

namespace pelk {

// True for the name of such a temporary file.
bool is_copy_temporary(std::string_view name);

class CopyTemporary {
 public:
  // A new one in folder, empty, held until this object goes.
  static Result<CopyTemporary> create(const std::filesystem::path& folder);
  CopyTemporary(CopyTemporary&& other) noexcept = default;
  CopyTemporary& operator=(CopyTemporary&&) = delete;
  ~CopyTemporary();

  // The descriptor to write through; close() closes it and answers close()'s own result, so a
  // failed write-back is seen. The file stays held all the same.
  int fd() const { return file_.get(); }
  int close() { return file_.close(); }
  // Its path, in the folder given.
  const std::filesystem::path& path() const { return path_; }

 private:
  CopyTemporary(UniqueFd file, UniqueFd hold, std::filesystem::path path, dev_t dev, ino_t ino)
      : file_(std::move(file)), hold_(std::move(hold)), path_(std::move(path)), dev_(dev), ino_(ino) {}
  UniqueFd file_;
  UniqueFd hold_;  // another descriptor of the same opening: its lock outlives close()
  std::filesystem::path path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// When name in the open folder dir_fd is a copy's temporary file that no copy holds, removes
// it; answers whether name is a copy's temporary file at all, removed or not.
bool remove_copy_leftover(int dir_fd, const char* name);
// The same for every entry of the open folder dir_fd.
void remove_copy_leftovers(int dir_fd);

}  // namespace pelk
