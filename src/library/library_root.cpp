#include "library/library_root.h"

#include "core/settings_store.h"
#include "platform/known_folders.h"
#include "util/atomic_file.h"
#include "util/file_system.h"
#include "util/text.h"

namespace pelk {

namespace {

constexpr const char* kLibraryFolderName = "Pelk Builder";
constexpr const char* kMarkerName = ".pelk-builder-library";
constexpr const char* kMarkerText = "Pelk Builder library. Do not delete this file.\n";

}  // namespace

Result<std::filesystem::path> default_library() {
  // Windows puts the default library at the root of the program's drive. Paths here have
  // no drive prefix, so the Documents folder always serves.
  auto docs = documents_folder();
  if (!docs) return std::move(docs).take_error();
  return docs.value() / kLibraryFolderName;
}

Result<std::filesystem::path> library_root(AppState& state) {
  std::optional<std::string> stored;
  {
    std::lock_guard lock(state.settings_mutex);
    stored = state.settings.libraryRoot;
  }
  std::filesystem::path root;
  if (stored && !trim_whitespace(*stored).empty()) {
    root = *stored;
  } else {
    auto def = default_library();
    if (!def) return def;
    root = def.value();
  }
  if (auto made = create_dir_all(root); !made)
    return fail("Cannot use library folder " + path_text(root) + ": " + made.error());
  return root;
}

void write_library_marker(const std::filesystem::path& root) {
  (void)replace_file_atomically(root / kMarkerName, kMarkerText);
  auto dir = app_config_dir();
  if (!dir) return;
  (void)replace_file_atomically(dir.value() / "library-path.txt", path_text(root));
}

}  // namespace pelk
