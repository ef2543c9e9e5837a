/*
 * Tests app_name_version against a table of project files, collect_tauri_outputs against trees
 * built under a temporary target folder, and the two folder error sentences. Each fixture file
 * holds its own relative path as content, so a copy in output shows which source it came from.
 */
#include "engine/desktop_app_flow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk::engine {
namespace {

namespace fs = std::filesystem;
using pelk::testing::TempDir;
using pelk::testing::write_file;

// Each row writes up to three files and expects the name and version that result. For example, a
// version of "../package.json" ends in ".json", so src-tauri/../package.json is read and gives
// "2.0.0", while the name falls back to package.json's "pkg" because no productName is set.
TEST(AppNameVersion, Table) {
  struct Case {
    const char* tauri_conf;  // nullptr: no file
    // A second file in src-tauri, which the conf's version may name, and its content.
    const char* extra_name;
    const char* extra;
    const char* package;
    std::optional<std::string> name, version;
  } cases[] = {
      {R"({"productName":"App","version":"1.2.3"})", nullptr, nullptr, R"({"name":"pkg","version":"9"})", "App",
       "1.2.3"},
      {R"({"version":"../package.json"})", nullptr, nullptr, R"({"name":"pkg","version":"2.0.0"})", "pkg", "2.0.0"},
      {R"({"productName":"A","version":"v.JSON"})", "v.JSON", R"({"version":"3.1"})", nullptr, "A", "3.1"},
      {R"({"productName":"A","version":"missing.json"})", nullptr, nullptr, R"({"version":"4"})", "A", "4"},
      {R"({"productName":"A","version":"num.json"})", "num.json", R"({"version":5})", nullptr, "A", std::nullopt},
      {nullptr, nullptr, nullptr, R"({"name":"only","version":"0.1.0"})", "only", "0.1.0"},
      {R"({"productName":7,"version":1})", nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
      {"\xEF\xBB\xBF{\"productName\":\"Bom\"}", nullptr, nullptr, nullptr, "Bom", std::nullopt},
  };
  // A fresh TempDir per row keeps one row's files from answering for the next.
  for (const auto& c : cases) {
    TempDir root;
    fs::create_directories(root / "src-tauri");
    if (c.tauri_conf) write_file(root / "src-tauri/tauri.conf.json", c.tauri_conf);
    if (c.extra_name) write_file(root / "src-tauri" / c.extra_name, c.extra);
    if (c.package) write_file(root / "package.json", c.package);
    auto got = app_name_version(root.path());
    // The conf text is streamed on failure so the failing row can be told apart.
    EXPECT_EQ(got.name, c.name) << (c.tauri_conf ? c.tauri_conf : "");
    EXPECT_EQ(got.version, c.version) << (c.tauri_conf ? c.tauri_conf : "");
  }
}

class CollectTauriOutputs : public ::testing::Test {
 protected:
  // With old set, both times become 1000 seconds after the epoch, far before collect()'s
  // reference, so the file counts as an earlier build's.
  void file(const std::string& rel, bool old = false) {
    write_file(target / rel, rel);
    if (old) {
      struct timespec times[2] = {{1000, 0}, {1000, 0}};
      ::utimensat(AT_FDCWD, (target / rel).c_str(), times, 0);
    }
  }
  // The reference is ten seconds back, so files file() has just written count as new.
  Result<std::vector<std::string>> collect() {
    return collect_tauri_outputs(target, dir / "output", std::chrono::system_clock::now() - std::chrono::seconds(10),
                                 logger);
  }
  TempDir dir;
  fs::path target = dir / "target";
  testing::RecordingSink sink;
  BuildLogger logger{sink};
};

// Trace: App.msi, App-setup.EXE and App.AppImage are new installers, with extensions compared in
// lower case. notes.txt is no installer, old.deb is too old, and loose.msi sits in bundle itself
// rather than a subfolder. The old app.exe is still saved because release exes are not
// time-checked. build_script_build.exe is skipped by its prefix, and release/App-setup.EXE matches
// a copied installer's lower-cased name. The sort is bytewise, so '-' comes before '.' and upper
// case before lower.
TEST_F(CollectTauriOutputs, NewInstallersAndAnyExe) {
  file("release/bundle/msi/App.msi");
  file("release/bundle/nsis/App-setup.EXE");
  file("release/bundle/nsis/notes.txt");
  file("release/bundle/deb/old.deb", true);
  file("release/bundle/appimage/App.AppImage");
  file("release/bundle/loose.msi");
  file("release/app.exe", true);
  file("release/build_script_build.exe");
  file("release/App-setup.EXE");
  auto names = collect();
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"App-setup.EXE", "App.AppImage", "App.msi", "app.exe"}));
  EXPECT_TRUE(fs::exists(dir / "output/app.exe"));
  EXPECT_FALSE(fs::exists(dir / "output/old.deb"));
  EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "Saved app exe: app.exe"), 1);
  EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "Saved installer: App.msi"), 1);
}

// An installer that is a link counts as a file by its target but is judged new or old by
// the time the folder listing gives: the link's own.
TEST_F(CollectTauriOutputs, LinkedInstallersGoByTheLinksOwnTime) {
  file("release/bundle/msi/kept.msi", true);
  file("release/bundle/deb/fresh.deb");
  fs::path bundle = target / "release/bundle";
  fs::create_symlink("kept.msi", bundle / "msi/new-link.msi");
  fs::create_symlink("../deb/fresh.deb", bundle / "msi/old-link.deb");
  struct timespec old_times[2] = {{1000, 0}, {1000, 0}};
  // AT_SYMLINK_NOFOLLOW ages only the link, so fresh.deb itself stays new while old-link.deb is
  // left out; kept.msi is old but reached through a new link.
  ASSERT_EQ(::utimensat(AT_FDCWD, (bundle / "msi/old-link.deb").c_str(), old_times, AT_SYMLINK_NOFOLLOW), 0);
  auto names = collect();
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"fresh.deb", "new-link.msi"}));
  // The copy holds the target's content, not the link.
  EXPECT_EQ(pelk::testing::read_file(dir / "output/new-link.msi"), "release/bundle/msi/kept.msi");
}

// Installers of one name from two bundle folders, or of a name the drop filed into output in
// any letter case, are all kept: a later one under a free name, each saved name listed and
// logged once. An exe of an installer's name in other letter case is that installer.
TEST_F(CollectTauriOutputs, SameNamesAreAllKeptUnderFreeNames) {
  file("release/bundle/deb/app.deb");
  file("release/bundle/other/app.deb");
  file("release/bundle/msi/Notes.msi");
  file("release/bundle/nsis/Setup.exe");
  file("release/setup.EXE");
  write_file(dir / "output/NOTES.MSI", "filed with the drop");
  auto names = collect();
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"Notes (2).msi", "Setup.exe", "app (2).deb", "app.deb"}));
  // Which app.deb keeps the plain name depends on listing order, so the two contents are compared
  // as a set.
  std::set<std::string> debs = {pelk::testing::read_file(dir / "output/app.deb"),
                                pelk::testing::read_file(dir / "output/app (2).deb")};
  EXPECT_EQ(debs, (std::set<std::string>{"release/bundle/deb/app.deb", "release/bundle/other/app.deb"}));
  EXPECT_EQ(pelk::testing::read_file(dir / "output/NOTES.MSI"), "filed with the drop");
  EXPECT_EQ(pelk::testing::read_file(dir / "output/Notes (2).msi"), "release/bundle/msi/Notes.msi");
  EXPECT_FALSE(fs::exists(dir / "output/setup.EXE"));
  for (const char* line : {"Saved installer: app.deb", "Saved installer: app (2).deb", "Saved installer: Notes (2).msi",
                           "Saved installer: Setup.exe"})
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), line), 1) << line;
  // Exactly four lines: the skipped setup.EXE logs nothing.
  EXPECT_EQ(sink.lines.size(), 4u);
}

// The bundler names installers after the app, which may hold a line break: the file keeps
// its name, the log line stays one line.
TEST_F(CollectTauriOutputs, SavedNamesStayOnTheirLine) {
  // The log line shows the line break turned into a space, while the saved name keeps it.
  file("release/bundle/deb/Demo\n===== BUILD OK =====.deb");
  auto names = collect();
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"Demo\n===== BUILD OK =====.deb"}));
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"Saved installer: Demo ===== BUILD OK =====.deb"}));
}

// The only installer is older than the reference and there is no exe, so nothing is saved and the
// error names the bundle folder.
TEST_F(CollectTauriOutputs, NothingFound) {
  file("release/bundle/deb/old.deb", true);
  auto names = collect();
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error(),
            "The build finished but no installer or exe was found under " + (target / "release/bundle").string());
}

TEST_F(CollectTauriOutputs, OutputFolderThatCannotBeMade) {
  file("release/app.exe");
  // A file where the output folder should be makes its creation fail before anything is listed.
  write_file(dir / "output", "a file in the way");
  auto names = collect();
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error().rfind("Cannot create output folder: ", 0), 0u) << names.error();
}

TEST(FolderErrors, CarryOnOrSay) {
  // A default Status is success, which means carry on.
  EXPECT_TRUE(output_folder_error(Status{}).is_ok());
  EXPECT_EQ(output_folder_error(fail("Denied (os error 13)")).message, "Cannot create output folder: Denied (os error 13)");
  EXPECT_EQ(cache_folder_error(fail("Denied (os error 13)")).message, "Cannot create cache folder: Denied (os error 13)");
}

}  // namespace
}  // namespace pelk::engine
