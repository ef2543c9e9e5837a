#include "library/build_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "library/build_numbers.h"
#include "library/build_record.h"
#include "library/filing.h"
#include "library/interrupted_builds.h"
#include "library/library_root.h"
#include "library/names.h"
#include "library/running_build.h"
#include "library/unrecorded_build.h"
#include "library/work_folders.h"
#include "util/atomic_file.h"
#include "util/copy_temporary.h"
#include "util/file_io.h"
#include "util/file_system.h"
#include "util/folder_entries.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/tree_removal.h"
#include "util/unreadable_record.h"

namespace pelk {

namespace {

constexpr std::size_t kLogTail = 400000;
constexpr std::size_t kNoteLimit = 4000;
constexpr const char* kLogTrimmed = "... (earlier output trimmed, open the folder for the full build.log)\n";

using DirId = std::pair<dev_t, ino_t>;

// A temporary file left by a crash while meta.json was replaced is no file of the build: it
// is never listed, and removed once stale.
bool is_record_leftover(int dir_fd, const char* name) {
  if (!is_replacement_temp(name, kMetaFile)) return false;
  struct stat st;
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      is_stale_replacement_temp(name, st.st_mtim.tv_sec))
    ::unlinkat(dir_fd, name, 0);
  return true;
}

// A folder right below the build folder, where copies go into (source, docs, output, files).
bool is_first_level(const std::string& prefix) { return !prefix.empty() && prefix.find('/') == prefix.size() - 1; }

bool is_kind_folder_name(const char* name) {
  return std::any_of(std::begin(kKindFolders), std::end(kKindFolders),
                     [name](const char* kind) { return std::strcmp(kind, name) == 0; });
}

// Opens the entry of fd as a folder, links followed; sweep_inside tells whether cut-off copies may
// be swept in it: one of the build folder's own kind folders, opened through no link.
UniqueFd open_listed_folder(int fd, const char* name, bool sweep_here, bool& sweep_inside) {
  sweep_inside = false;
  if (sweep_here && is_kind_folder_name(name)) {
    UniqueFd own(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (own || (errno != ELOOP && errno != ENOTDIR)) {
      sweep_inside = own.valid();
      return own;
    }
  }
  return UniqueFd(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// prefix: the folder relative to the base, followed by "/"; empty for the base itself.
Status folder_in_build_not_listed(const std::string& prefix, const char* what_failed, int error) {
  std::string folder = prefix.empty() ? "the build folder" : prefix.substr(0, prefix.size() - 1);
  return fail(folder_not_listed(folder, what_failed, error));
}

// sweep: fd is the build folder itself, or one of its own kind folders, reached through no
// link: cut-off copies found in it go. A link may lead anywhere, and nothing is removed there.
Status walk_files(int fd, const std::string& prefix, std::vector<FileEntry>& out, std::vector<DirId>& ancestors,
                  bool sweep) {
  Status walked;
  int unlisted = for_each_entry(fd, [&](const char* name, unsigned char) {
    if (prefix.empty() && is_record_leftover(fd, name)) return true;
    // A copy's temporary file is no build file either: never listed, and removed once no
    // copy holds it. Filing never gives a file such a name.
    if (is_first_level(prefix) && is_copy_temporary(name)) {
      if (sweep) remove_copy_leftover(fd, name);
      return true;
    }
    struct stat st;
    if (::fstatat(fd, name, &st, 0) != 0) return true;
    std::string rel = prefix + lossy_utf8(name);
    if (S_ISDIR(st.st_mode)) {
      DirId id{st.st_dev, st.st_ino};
      // A link back up the tree would be walked for ever.
      if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) return true;
      bool sweep_below = false;
      UniqueFd sub = open_listed_folder(fd, name, sweep && prefix.empty(), sweep_below);
      if (!sub) {
        int error = errno;
        if (is_shortage(error)) walked = folder_in_build_not_listed(rel + "/", "opened", error);
        return walked.ok();
      }
      ancestors.push_back(id);
      walked = walk_files(sub.get(), rel + "/", out, ancestors, sweep_below);
      ancestors.pop_back();
    } else if (rel != kMetaFile) {
      out.push_back(FileEntry{std::move(rel), static_cast<std::uint64_t>(st.st_size)});
    }
    return walked.ok();
  });
  if (walked && unlisted) return folder_in_build_not_listed(prefix, "read", unlisted);
  return walked;
}

json::Value serialize_file_entry(const FileEntry& f) {
  json::Value v = json::Value::object();
  v.set("rel", f.rel).set("size", f.size);
  return v;
}

std::string first_scalars(const std::string& text, std::size_t limit) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < limit) {
    next_scalar(text, i);
    ++count;
  }
  return text.substr(0, i);
}

}  // namespace

Status list_build_files(const std::filesystem::path& base, const std::filesystem::path& folder,
                        std::vector<FileEntry>& out) {
  std::string prefix;
  std::string base_text = base.native(), folder_text = folder.native();
  if (folder_text.size() > base_text.size() && folder_text.compare(0, base_text.size(), base_text) == 0) {
    prefix = lossy_utf8(folder_text.substr(base_text.size()));
    while (!prefix.empty() && prefix.front() == '/') prefix.erase(0, 1);
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    int error = errno;
    return is_shortage(error) ? folder_in_build_not_listed(prefix, "opened", error) : Status();
  }
  struct stat st;
  std::vector<DirId> ancestors;
  if (::fstat(fd.get(), &st) == 0) ancestors.emplace_back(st.st_dev, st.st_ino);
  // Only a build folder that is no link is swept.
  struct stat named;
  bool sweep = prefix.empty() && ::lstat(folder.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
               named.st_dev == st.st_dev && named.st_ino == st.st_ino;
  return walk_files(fd.get(), prefix, out, ancestors, sweep);
}

Result<std::string> list_builds(App& app, const std::string& project) {
  RunningBuild running(app.state);
  const bool keep_work = app.state.settings_copy().keepWork;
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto ref = resolve_project(root.value(), project);
  if (!ref) return std::move(ref).take_error();
  // Each build is written as soon as it is gathered; only the text is kept.
  std::string list = "[";
  auto builds = list_build_numbers(ref->dir);
  if (!builds) return std::move(builds).take_error();
  std::size_t written = 0;
  for (const auto& build : builds.value()) {
    BuildMeta meta = read_build_meta(ref->dir, ref->name, build.name);
    if (meta.status == "building" && !running.is_build(ref->name, ref->dir, build.name))
      settle_interrupted_build(app.state, ref->dir, meta);
    std::vector<FileEntry> files;
    std::filesystem::path folder = ref->dir / build.name;
    if (auto listed = list_build_files(folder, folder, files); !listed)
      return fail("Could not list all files of build " + build.name + ": " + listed.error());
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) keys.emplace_back(to_lower(files[i].rel), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json::Value file_list = json::Value::array();
    for (const auto& [key, index] : keys) file_list.push(serialize_file_entry(files[index]));
    json::Value detail = json::Value::object();
    serialize_meta_field(detail, meta).set("files", std::move(file_list));
    if (written++ > 0) list += ',';
    json::append_compact(list, detail);
    // Room for the rest at the size per build so far: growing by doubling would copy the
    // text each time and hold the old copy beside the new one.
    if (written == 1 || list.size() * 8 > list.capacity() * 7)
      list.reserve(list.size() / written * builds->size() * 9 / 8 + 64);
  }
  list += ']';
  // Nothing of a build that is not running needs its working folder any more.
  if (!keep_work) clear_left_work_dirs(app, ref->dir, ref->name);
  return list;
}

Status delete_build(App& app, const std::string& project, const std::string& id) {
  constexpr const char* kBuildRunning = "That build is running. Cancel it first.";
  RunningBuild running(app.state);
  if (running.is_build(project, {}, id)) return fail(kBuildRunning);  // by name, before any folder
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto dir = build_dir(root.value(), project, id);
  if (!dir) return std::move(dir).take_error();
  if (running.is_build(project, dir->parent_path(), id)) return fail(kBuildRunning);
  // The record goes last: a build that keeps anything lists as the build it was.
  TreeRemoval removal = remove_tree_noting_left(dir.value(), {kMetaFile});
  if (!removal.complete)
    return fail("Could not delete build " + id + " (" + what_was_left(removal, id) + ")" + removal_advice(removal));
  return {};
}

Result<std::string> create_new_build_folder(const std::filesystem::path& project_dir, std::string candidate) {
  if (auto made = create_dir_all(project_dir); !made) return std::move(made).take_error();
  while (true) {
    std::filesystem::path folder = project_dir / candidate;
    if (::mkdir(folder.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return fail(last_os_error_text());
    // Someone else took this number: the next after the highest build, and never one
    // already tried (a file of that name is no build, yet it blocks the folder).
    BuildNumber tried = parse_build_number(candidate).value_or(BuildNumber{});
    auto highest_next = next_build_number(project_dir);
    if (!highest_next) return highest_next;
    BuildNumber next = parse_build_number(highest_next.value()).value_or(BuildNumber{});
    if (compare_build_numbers(next, tried) <= 0) next = successor_build_number(tried);
    candidate = canonical_build_number(next);
  }
}

Result<BuildMeta> create_manual_build(App& app, const std::string& project) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto ref = resolve_project(root.value(), project);
  if (!ref) return std::move(ref).take_error();
  auto next = next_build_number(ref->dir);
  if (!next) return std::move(next).take_error();
  auto id = create_new_build_folder(ref->dir, std::move(next).value());
  if (!id) return std::move(id).take_error();
  std::filesystem::path folder = ref->dir / id.value();
  UnrecordedBuild unrecorded(folder);
  if (auto made = create_dir_all(folder / "files"); !made) return std::move(made).take_error();
  BuildMeta meta;
  meta.id = id.value();
  meta.project = ref->name;
  meta.createdTs = unix_now();
  meta.status = "manual";
  if (auto written = write_meta(folder, meta); !written) return std::move(written).take_error();
  unrecorded.keep();
  return meta;
}

Result<std::string> read_log(App& app, const std::string& project, const std::string& id) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto dir = build_dir(root.value(), project, id);
  if (!dir) return std::move(dir).take_error();
  std::filesystem::path log = dir.value() / "build.log";
  if (!is_existing_file(log)) return std::string();
  auto fd = open_regular_file(log);
  if (!fd) return std::move(fd).take_error();
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return fail(last_os_error_text());
  std::size_t size = static_cast<std::size_t>(st.st_size);
  bool trimmed = size > kLogTail;
  if (trimmed && ::lseek(fd->get(), static_cast<off_t>(size - kLogTail), SEEK_SET) < 0)
    return fail(last_os_error_text());
  auto bytes = read_to_end(fd->get());
  if (!bytes) return std::move(bytes).take_error();
  std::string text = lossy_utf8(bytes.value());
  if (trimmed) text.insert(0, kLogTrimmed);
  return text;
}

Status update_note(App& app, const std::string& project, const std::string& id, const std::string& note) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto dir = build_dir(root.value(), project, id);
  if (!dir) return std::move(dir).take_error();
  std::filesystem::path project_folder = dir->parent_path();
  // The project's name as the folder resolver cleaned it, as on Windows.
  auto ref = resolve_project(root.value(), project);
  std::string name = ref ? ref->name : lossy_utf8(project_folder.filename().native());
  // A record that is there but cannot be read keeps what the note would wipe out: the
  // build's status, outputs, times and the old note.
  auto stored = read_stored_meta(dir.value());
  if (!stored) return fail(not_saved_over_unreadable("The note was", dir.value() / kMetaFile, stored.error()));
  BuildMeta meta = *stored ? std::move(**stored) : fallback_build_meta(dir.value());
  meta.id = id;
  meta.project = name;
  meta.note = first_scalars(note, kNoteLimit);
  return write_meta(dir.value(), meta);
}

}  // namespace pelk
