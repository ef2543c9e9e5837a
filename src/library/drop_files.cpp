#include "library/drop_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/build_settings.h"
#include "engine/build_job.h"
#include "library/build_commands.h"
#include "library/build_numbers.h"
#include "library/filing.h"
#include "library/library_root.h"
#include "library/names.h"
#include "library/unrecorded_build.h"
#include "library/zip_peek.h"
#include "util/folder_lock.h"
#include "util/page_path.h"
#include "util/text.h"

namespace pelk {

namespace {

constexpr const char* kDefaultDistro = "Ubuntu-24.04";

// The active-build slot, held by a drop that carries a zip from its first look at the slot
// until its build thread owns it, so two drops can never both start a build. The reserved
// slot already holds the cancel flag and process-id cell the build will use.
class SlotReservation {
 public:
  explicit SlotReservation(AppState& state) : state_(state) {}
  ~SlotReservation() { release(); }
  SlotReservation(const SlotReservation&) = delete;
  SlotReservation& operator=(const SlotReservation&) = delete;

  // False when a build (or another drop's reservation) holds the slot.
  bool claim(const std::string& project) {
    std::lock_guard lock(state_.active_mutex);
    if (state_.active) return false;
    ActiveBuild build;
    build.project = project;
    cancel_ = build.cancel;
    pid_ = build.pid;
    state_.active = std::move(build);
    held_ = true;
    return true;
  }
  bool held() const { return held_; }
  // Names the project the slot is for as soon as its folder is known, so the guards of the
  // project commands see it while the drop files; the id follows before the record says
  // "building".
  void name(const std::string& project, const std::filesystem::path& project_dir, const std::string& id = {}) {
    std::lock_guard lock(state_.active_mutex);
    if (owns_slot()) {
      state_.active->project = project;
      state_.active->project_dir = project_dir;
      state_.active->id = id;
    }
  }
  void release() {
    if (!held_) return;
    held_ = false;
    std::lock_guard lock(state_.active_mutex);
    if (owns_slot()) state_.active.reset();
  }
  // From here the build thread frees the slot.
  void hand_over() { held_ = false; }
  const std::shared_ptr<std::atomic<bool>>& cancel() const { return cancel_; }
  const std::shared_ptr<std::atomic<std::uint32_t>>& pid() const { return pid_; }

 private:
  bool owns_slot() const { return state_.active && state_.active->cancel == cancel_; }
  AppState& state_;
  bool held_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::shared_ptr<std::atomic<std::uint32_t>> pid_;
};

bool exists_following_links(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

DropResult needs_setup(PiEnvStatus status) {
  DropResult result;
  result.needsSetup = std::move(status);
  return result;
}

}  // namespace

json::Value serialize_drop_result(const DropResult& r) {
  json::Value v = json::Value::object();
  serialize_meta_field(v, r.meta)
      .set("building", r.building)
      .set("extraZips", r.extraZips)
      .set("idNote", r.idNote ? json::Value(*r.idNote) : json::Value())
      .set("needsSetup", r.needsSetup ? serialize_pi_env_status(*r.needsSetup) : json::Value());
  return v;
}

std::pair<bool, std::string> drop_sort_key(const std::filesystem::path& path) {
  auto name = win_file_name(path_text(path));
  return {!is_zip_file(path), name ? to_lower(*name) : std::string()};
}

std::vector<std::filesystem::path> existing_paths(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> kept;
  for (const auto& p : paths)
    if (exists_following_links(p)) kept.push_back(p);
  return kept;
}

Result<DropResult> drop_files(App& app, const std::string& project, const std::vector<std::string>& given,
                              std::shared_future<void> answered) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(given.size());
  for (const auto& text : given) paths.push_back(path_from_page_text(text));

  // 1. Only a zip starts a build, so only a drop with a zip waits for the slot, and it keeps
  //    the slot from this test until its build has started or the drop has ended.
  SlotReservation slot(app.state);
  if (std::any_of(paths.begin(), paths.end(), [](const auto& p) { return is_zip_file(p); })) {
    if (!slot.claim(project))
      return fail("A build is already running. Wait for it to finish before dropping another zip");
  }

  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  BuildSettings settings = build_settings_from(app.state.settings_copy());

  // 4. A pi-gen project needs its Linux environment before anything is filed.
  for (const auto& path : paths) {
    if (!is_zip_file(path) || !is_pi_gen_zip(path)) continue;
    std::string distro(trim_whitespace(settings.wslDistro));
    if (distro.empty()) distro = kDefaultDistro;
    PiEnvStatus status = check_pi_env(distro, app.services);
    if (!status.ready) return needs_setup(std::move(status));
    break;
  }

  auto ref = resolve_project(root.value(), project);
  if (!ref) return std::move(ref).take_error();
  slot.name(ref->name, ref->dir);

  std::vector<std::filesystem::path> items = existing_paths(paths);
  if (items.empty()) return fail("Nothing to file: those items no longer exist");
  std::vector<std::pair<std::pair<bool, std::string>, std::filesystem::path>> keyed;
  for (auto& item : items) keyed.emplace_back(drop_sort_key(item), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));

  // 7. The number: a version in the names, else in a desktop application's configuration.
  std::optional<std::string> version = version_from_names(items, VersionPass::Zips);
  if (!version) version = version_from_names(items, VersionPass::Documents);
  if (!version) version = desktop_app_version(items);
  Result<std::string> candidate = version && !exists_following_links(ref->dir / *version)
                                      ? Result<std::string>(*version)
                                      : next_build_number(ref->dir);
  if (!candidate) return std::move(candidate).take_error();
  // 8. Creating the folder decides the number, so two drops never share one.
  auto id = create_new_build_folder(ref->dir, std::move(candidate).value());
  if (!id) return std::move(id).take_error();
  std::optional<std::string> note;
  if (!version)
    note = "No version number found in the file names, so this is build " + id.value();
  else if (id.value() != *version)
    note = "Build " + *version + " already exists, so this was filed as " + id.value();
  std::filesystem::path folder = ref->dir / id.value();
  UnrecordedBuild unrecorded(folder);

  // 9. File everything; the first zip filed into source is the build's source zip.
  std::optional<std::string> zip_name;
  std::uint64_t zips = 0;
  for (const auto& item : items) {
    auto filed = file_item(folder, item);
    if (!filed) return std::move(filed).take_error();
    if (filed->folder == "source" && is_zip_file(folder / filed->folder / filed->name)) {
      if (!zip_name) zip_name = filed->name;
      ++zips;
    }
  }

  // The slot names this build before its record says "building", so a listing in between
  // never takes it for an interrupted one.
  // A zip that appeared after the first look claims the slot now; when it cannot, the
  // build is filed without being built.
  if (zip_name && !slot.held() && !slot.claim(ref->name)) zip_name.reset();
  if (zip_name) slot.name(ref->name, ref->dir, id.value());
  // And its folder's lock tells other processes on the library that it runs, from before
  // its record says so.
  FolderLock running;
  if (zip_name) running = FolderLock::take(folder, true);

  BuildMeta meta;
  meta.id = id.value();
  meta.project = ref->name;
  meta.createdTs = unix_now();
  meta.status = zip_name ? "building" : "manual";
  meta.zipName = zip_name;
  if (auto written = write_meta(folder, meta); !written) return std::move(written).take_error();
  unrecorded.keep();

  DropResult result;
  result.meta = meta;
  result.idNote = note;
  if (!zip_name) return result;

  result.extraZips = zips > 0 ? zips - 1 : 0;
  BuildJob job;
  job.meta = meta;
  job.app = &app;
  job.project_dir = ref->dir;
  job.settings = settings;
  job.answered = std::move(answered);
  job.cancel = slot.cancel();
  job.pid = slot.pid();
  job.running = std::move(running);
  slot.hand_over();
  // When no thread can be started, the slot is freed and the record says "failed".
  if (auto started = start_build_thread(std::move(job)); !started) return std::move(started).take_error();
  result.building = true;
  return result;
}

}  // namespace pelk
