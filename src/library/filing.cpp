#include "library/filing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "util/copy_temporary.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/tree_removal.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

using DirId = std::pair<dev_t, ino_t>;

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Copies an open source file into an open destination.
Status copy_contents(int in, int out) {
  // sendfile moves the bytes inside the kernel; plain reads serve where it cannot.
  while (true) {
    ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS) break;
    return fail(last_os_error_text());
  }
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (n == 0) return {};
    if (auto s = write_all(out, buffer, static_cast<std::size_t>(n)); !s) return s;
  }
}

// Copies the file at from (links followed) into the already open destination.
Status copy_file_into(const std::filesystem::path& from, int out) {
  // Non-blocking, so that a FIFO cannot hang the copy; only regular files carry content.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return fail(last_os_error_text());
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return fail(last_os_error_text());
  if (!S_ISREG(st.st_mode)) return {};
  int flags = ::fcntl(in.get(), F_GETFL);
  ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);
  Status done = copy_contents(in.get(), out);
  if (done) {
    ::fchmod(out, st.st_mode & 0777);
    // The copy keeps the source's last-write time, as a Windows copy does: a build tells
    // the files it made from those it was given by that time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out, times);
  }
  return done;
}

Status copy_file_to(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return fail(last_os_error_text());
  Status done = copy_file_into(from, out.get());
  if (out.close() != 0 && done) done = fail(last_os_error_text());
  return done;
}

Status copy_folder_walk(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::vector<DirId>& skip, std::vector<DirId>& ancestors) {
  if (auto made = create_dir_all(to); !made) return made;
  UniqueFd dir(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(last_os_error_text());
  struct stat self;
  bool is_ancestor = ::fstat(dir.get(), &self) == 0;
  if (is_ancestor) ancestors.emplace_back(self.st_dev, self.st_ino);
  Status result;
  int unread = for_each_entry(dir.get(), [&](const char* name, unsigned char) {
    std::filesystem::path source = from / name;
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) {
      result = fail(last_os_error_text());
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      if (is_left_out_folder(name)) return true;
      DirId id{st.st_dev, st.st_ino};
      if (std::find(skip.begin(), skip.end(), id) != skip.end()) return true;
      // A link back to a folder being copied would never end.
      if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
        result = fail(os_error_text(ELOOP));
        return false;
      }
      result = copy_folder_walk(source, to / name, skip, ancestors);
    } else {
      result = copy_file_to(source, to / name);
    }
    return result.ok();
  });
  // A folder read only in part is no copy of it.
  if (result && unread) result = fail(folder_not_listed(path_text(from), "read", unread));
  if (is_ancestor) ancestors.pop_back();
  return result;
}

std::optional<DirId> dir_id(const std::filesystem::path& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return DirId{st.st_dev, st.st_ino};
}

// Every name in folder, lower-cased: Windows finds a name whatever its letter case. A folder
// that could not be read to its end is an error: a name it did not show may still be taken.
Result<std::set<std::string>> taken_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  Status listed = list_folder(folder, [&](int, const char* name, unsigned char) {
    names.insert(to_lower(name));
    return true;
  });
  if (!listed) return std::move(listed).take_error();
  return names;
}

// name, then "stem (2).ext", "stem (3).ext", ...
class NameCandidates {
 public:
  explicit NameCandidates(const std::string& name) : name_(name), stem_(win_file_stem(name).value_or(name)) {
    if (auto ext = win_extension(name)) suffix_ = "." + *ext;
  }
  std::string operator()(unsigned long long n) const {
    return n == 1 ? name_ : stem_ + " (" + std::to_string(n) + ")" + suffix_;
  }

 private:
  std::string name_, stem_, suffix_;
};

// Takes the first of name's candidates that folder does not hold in any letter case: take
// answers true once it made that name, or false with errno set (EEXIST: another program got
// there first, so the next one is tried). Serialised within the program; takers that refuse
// an existing name (O_EXCL, mkdir, RENAME_NOREPLACE) keep other programs out. A copy's
// temporary name counts as taken: what has it is swept away once no copy holds it.
Result<std::string> take_free_name(const std::filesystem::path& folder, const std::string& name,
                                   const std::function<bool(const std::filesystem::path&)>& take) {
  static std::mutex take_mutex;
  std::lock_guard lock(take_mutex);
  auto taken = taken_names(folder);
  if (!taken) return std::move(taken).take_error();
  NameCandidates candidates(name);
  for (unsigned long long n = 1;; ++n) {
    std::string candidate = candidates(n);
    if (taken->count(to_lower(candidate)) || is_copy_temporary(candidate)) continue;
    if (take(folder / candidate)) return candidate;
    if (errno != EEXIST) return fail(last_os_error_text());
  }
}

// Claims a free name in folder for a folder by creating it; answers the name.
Result<std::string> claim_free_folder(const std::filesystem::path& folder, const std::string& name) {
  return take_free_name(folder, name, [](const std::filesystem::path& target) { return ::mkdir(target.c_str(), 0777) == 0; });
}

// The file system does not offer the call at all (errno after renameat2 or link).
bool is_refused_call(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM || error == EXDEV;
}

// Copies from (links followed) into a new temporary file in folder and flushes it to disk;
// the file stays held while the answer lives. Nothing is left when it fails.
Result<CopyTemporary> copy_to_temporary(const std::filesystem::path& from, const std::filesystem::path& folder) {
  auto temporary = CopyTemporary::create(folder);
  if (!temporary) return temporary;
  ::fchmod(temporary->fd(), 0644);
  Status copied = copy_file_into(from, temporary->fd());
  if (copied && ::fsync(temporary->fd()) != 0) copied = fail(last_os_error_text());
  if (temporary->close() != 0 && copied) copied = fail(last_os_error_text());
  if (!copied) {
    ::unlink(temporary->path().c_str());
    return std::move(copied).take_error();
  }
  return temporary;
}

// Gives the temporary file the first free candidate of name in its folder, never replacing a
// file: by a no-replace rename, else (FAT, exFAT) by creating the name exclusively and
// renaming over that reservation of ours. The folder is flushed, so that the name is on disk
// before anything is done on the strength of it. On failure the temporary file goes.
Result<std::string> name_temporary(const CopyTemporary& temporary, const std::string& name) {
  const std::filesystem::path& from = temporary.path();
  std::filesystem::path folder = from.parent_path();
  auto named = take_free_name(folder, name, [&](const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!is_refused_call(errno)) return false;
    UniqueFd reserved(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!reserved) return false;
    if (::rename(from.c_str(), target.c_str()) == 0) return true;
    int error = errno;
    ::unlink(target.c_str());
    errno = error;
    return false;
  });
  if (!named) {
    ::unlink(from.c_str());
    return named;
  }
  if (UniqueFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}) ::fsync(dir.get());
  return named;
}

}  // namespace

bool is_zip_file(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto ext = win_extension(path_text(path));
  return ext && ascii_lower(*ext) == "zip";
}

std::string kind_folder(std::string_view file_name) {
  auto ext = win_extension(file_name);
  if (!ext) return "files";
  std::string e = to_lower(*ext);
  if (e == "zip") return "source";
  for (const char* d : {"md", "txt", "htm", "html", "pdf", "log"})
    if (e == d) return "docs";
  for (const char* o : {"exe", "msi", "dmg", "deb", "rpm", "img", "apk", "aab", "xz", "appimage"})
    if (e == o) return "output";
  return "files";
}

Result<std::string> free_name(const std::filesystem::path& folder, const std::string& name) {
  // Nothing is made: the first name the folder does not hold is the one.
  return take_free_name(folder, name, [](const std::filesystem::path&) { return true; });
}

bool is_left_out_folder(std::string_view name) { return name == ".git" || name == "target" || name == "node_modules"; }

Result<std::string> copy_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                           const std::string& name) {
  // Held until it has its name: a temporary file nobody holds is a leftover to remove.
  auto temporary = copy_to_temporary(from, folder);
  if (!temporary) return std::move(temporary).take_error();
  return name_temporary(*temporary, name);
}

Result<std::string> move_file_to_free_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                           const std::string& name) {
  bool refused = false;  // neither a no-replace rename nor a link: the file is copied
  auto moved = take_free_name(folder, name, [&](const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // File systems without it (NFS) still refuse to link over a name; FAT, exFAT and some
    // network file systems have no links either, and only a copy is left.
    if (!is_refused_call(errno)) return false;
    if (::link(from.c_str(), target.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return true;
      // Two names of one file would let a later write through from change the moved file.
      int error = errno;
      ::unlink(target.c_str());
      errno = error;
      return false;
    }
    if (!is_refused_call(errno)) return false;
    refused = true;
    errno = 0;
    return false;
  });
  if (moved || !refused) return moved;
  // The whole copy is on disk under its final name before the download goes: an
  // interrupted move leaves the download and nothing under the final name.
  auto copied = copy_file_to_free_name(from, folder, name);
  if (!copied) return copied;
  if (::unlink(from.c_str()) != 0) {
    Status removed = fail(last_os_error_text());
    ::unlink((folder / *copied).c_str());
    return std::move(removed).take_error();
  }
  return copied;
}

Status copy_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::filesystem::path& skip_dir) {
  if (auto made = create_dir_all(to); !made) return made;
  // The destination is left out too: a folder copied into itself would never end.
  std::vector<DirId> skip;
  for (const auto& dir : {skip_dir, to})
    if (auto id = dir_id(dir)) skip.push_back(*id);
  std::vector<DirId> ancestors;
  return copy_folder_walk(from, to, skip, ancestors);
}

Result<FiledItem> file_item(const std::filesystem::path& build_dir, const std::filesystem::path& item) {
  auto name = win_file_name(path_text(item));
  if (!name) return fail("Item has no name");
  bool is_folder = is_existing_dir(item);
  std::string folder = is_folder ? "files" : kind_folder(*name);
  std::filesystem::path sub = build_dir / folder;
  if (auto made = create_dir_all(sub); !made) return std::move(made).take_error();

  if (!is_folder) {
    // A file whose copy cannot even be created is a copy that failed, named as such.
    auto copied = copy_file_to_free_name(item, sub, *name);
    if (!copied) return fail("Could not copy " + *name + ": " + copied.error());
    return FiledItem{folder, std::move(copied).value()};
  }
  auto claim = claim_free_folder(sub, *name);
  if (!claim) return std::move(claim).take_error();
  // The build folder itself is left out, so a folder that holds it is not copied into itself.
  if (auto copied = copy_folder(item, sub / *claim, build_dir); !copied) {
    // A part of a folder is no filing: what was copied goes.
    remove_tree(sub / *claim);
    return std::move(copied).take_error();
  }
  return FiledItem{folder, std::move(claim).value()};
}

}  // namespace pelk
