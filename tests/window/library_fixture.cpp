/*
 * Writes the disk state that a window test starts from: a settings.json that names a library
 * folder and marks set-up as done, and finished builds with their files and a meta.json.
 * LibraryScratch ties the parts together: its constructor writes settings under work/config that
 * point at work/Library, and env() returns the XDG_CONFIG_HOME under which the started program
 * reads them.
 */
#include "library_fixture.h"

#include <fstream>

#include "util/json.h"

namespace pelk::testing {

namespace fs = std::filesystem;

void write_library_settings(const fs::path& config_home, const fs::path& library) {
  // An ofstream creates no folders, so the folder is made first.
  fs::create_directories(config_home / "com.tovrik.pelkbuilder");
  std::ofstream(config_home / "com.tovrik.pelkbuilder/settings.json")
      << R"({"libraryRoot":)" << json::quoted(library.string()) << R"(,"setupDone":true})";
}

// library is built from work.path, which works because work is declared before library.
LibraryScratch::LibraryScratch(const std::string& prefix) : work(prefix), library(work.path / "Library") {
  write_library_settings(work.path / "config", library);
}

std::vector<std::pair<std::string, std::string>> LibraryScratch::env() const {
  return {{"XDG_CONFIG_HOME", (work.path / "config").string()}};
}

void write_finished_build(const fs::path& library, const FinishedBuild& build) {
  fs::path folder = library / build.project / build.id;
  fs::create_directories(folder);
  for (const auto& [rel, content] : build.files) {
    // Each file's parent folders are made first, so nested paths such as "output/app.exe" can be
    // written.
    fs::create_directories((folder / rel).parent_path());
    std::ofstream(folder / rel, std::ios::binary) << content;
  }
  json::Value meta = json::Value::object();
  // appVersion repeats the id, and zipName always starts with "Pelk-Decoder-", whatever the
  // project.
  meta.set("id", build.id)
      .set("project", build.project)
      .set("createdTs", 1741183620)
      .set("status", "success")
      .set("zipName", "Pelk-Decoder-" + build.id + ".zip")
      .set("appName", build.project)
      .set("appVersion", build.id)
      .set("durationSecs", 412)
      .set("note", "")
      .set("outputs", json::Value::array())
      .set("error", json::Value());
  std::ofstream(folder / "meta.json") << json::write_pretty(meta);
}

}  // namespace pelk::testing
