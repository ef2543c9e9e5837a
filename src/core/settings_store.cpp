#include "core/settings_store.h"

#include "library/library_root.h"
#include "platform/known_folders.h"
#include "util/atomic_file.h"
#include "util/file_io.h"
#include "util/file_system.h"
#include "util/text.h"
#include "util/unreadable_record.h"

namespace pelk {

Result<std::filesystem::path> app_config_dir() {
  auto base = config_home();
  if (!base) return fail("unknown path");
  auto dir = base.value() / kAppIdentifier;
  if (auto made = create_dir_all(dir); !made) return std::move(made).take_error();
  return dir;
}

Result<std::filesystem::path> settings_file_path() {
  auto dir = app_config_dir();
  if (!dir) return dir;
  return dir.value() / "settings.json";
}

namespace {

// The settings in the file: nothing when there is no file, or why it does not read as settings.
Result<std::optional<Settings>> read_settings_file(const std::filesystem::path& path) {
  auto bytes = read_existing_file(path);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return std::optional<Settings>();
  if (!is_valid_utf8(**bytes)) return fail(kNotUtf8);
  auto parsed = parse_settings_file(**bytes);
  if (!parsed) return std::move(parsed).take_error();
  return std::optional<Settings>(std::move(parsed).value());
}

}  // namespace

void load_settings_file(App& app) {
  auto path = settings_file_path();
  if (!path) return;
  // Only set_settings replaces the file, perhaps never again: a crash's leftover goes now.
  remove_stale_replacement_temps(path->parent_path(), path->filename().native());
  auto read = read_settings_file(path.value());
  if (!read || !*read) return;
  app.state.replace_settings(std::move(**read));
}

Result<json::Value> get_settings(App& app) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  Settings copy = app.state.settings_copy();
  copy.libraryRoot = path_text(root.value());
  return settings_to_json(copy);
}

Result<json::Value> set_settings(App& app, Settings next) {
  if (app.state.build_running())
    return fail("Wait for the running build to finish before changing settings");
  auto path = settings_file_path();
  // A settings.json that does not read as settings was left untouched at start, and what it
  // holds was never shown: it is not replaced, and nothing else changes either.
  if (path) {
    if (auto stored = read_settings_file(path.value()); !stored)
      return fail(not_saved_over_unreadable("The settings were", path.value(), stored.error()));
  }
  if (next.libraryRoot && !trim_whitespace(*next.libraryRoot).empty()) {
    if (auto made = create_dir_all(*next.libraryRoot); !made)
      return fail("Cannot use that folder: " + made.error());
  }
  if (!path) return std::move(path).take_error();
  // settings.json holds the access token: owner-only, and replaced whole so that a crash
  // never leaves half a file.
  if (auto written = replace_file_atomically(path.value(), settings_file_text(next), 0600); !written)
    return std::move(written).take_error();
  app.state.replace_settings(std::move(next));
  if (app.state.settings_copy().setupDone) {
    if (auto root = library_root(app.state)) write_library_marker(root.value());
  }
  return get_settings(app);
}

}  // namespace pelk
