// Drops: refusal, the pi-gen pre-check, the build number and its note, filing order, the
// source zip, and drops at the same moment. The drops run in this process against the real
// build thread; every test waits for the builds it started.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/app.h"
#include "library/add_files.h"
#include "library/build_commands.h"
#include "library/drop_files.h"
#include "library/filing.h"
#include "support/test_support.h"
#include "util/json.h"
#include "util/page_path.h"

namespace pelk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::read_file;
using testing::write_file;
using Vars = std::vector<std::pair<std::string, std::string>>;

struct ZipItem {
  std::string name;
  std::string data;
  std::uint32_t unix_mode = 0100644;
};

// Writes the low 8 bits of v, then the next 8, so the value lands little-endian: 0x0800 becomes
// the bytes 0x00, 0x08.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so a 32-bit value is also little-endian. For example, 0x04034b50 is
// written as 50 4b 03 04.
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A zip of stored entries, names exactly as given.
void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  // out collects each local header with its data. central collects the matching central directory
  // records, which are appended only after every entry is written, so the offsets recorded in them
  // stay valid.
  std::string out, central;
  for (const auto& item : items) {
    // The CRC is zlib's crc32 of the raw data, started from 0. Because entries are stored rather
    // than compressed, the same CRC and size serve both the local and the central record.
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
    // Taken before the local header is written, so it points at this entry's header. The central
    // record needs this to find the entry.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    // Version needed 20, flag bit 11 set to mark the name as UTF-8, method 0 (stored), and a zero
    // time and date. No name normalisation happens, so names with backslashes reach the reader as
    // written.
    put16(out, 20), put16(out, 0x0800), put16(out, 0), put16(out, 0), put16(out, 0);
    // Compressed and uncompressed sizes are equal because the data is stored.
    put32(out, crc), put32(out, static_cast<std::uint32_t>(item.data.size())), put32(out, static_cast<std::uint32_t>(item.data.size()));
    // Gives the name length and an extra-field length of 0, and the name follows directly. The
    // same holds for the central record.
    put16(out, static_cast<unsigned>(item.name.size())), put16(out, 0);
    out += item.name + item.data;
    put32(central, 0x02014b50);
    // The high byte of "version made by" is 3 (Unix). That makes readers take the external
    // attributes below as a Unix mode, which is how the symlink case (0120777) is recognised.
    put16(central, (3 << 8) | 20), put16(central, 20), put16(central, 0x0800), put16(central, 0), put16(central, 0), put16(central, 0);
    put32(central, crc), put32(central, static_cast<std::uint32_t>(item.data.size())), put32(central, static_cast<std::uint32_t>(item.data.size()));
    // Gives the name length, then zero extra length, comment length, starting disk and internal
    // attributes.
    put16(central, static_cast<unsigned>(item.name.size())), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
    // The Unix mode sits in the upper 16 bits of the external attributes. The default 0100644 is a
    // regular file with permissions 0644.
    put32(central, item.unix_mode << 16), put32(central, offset);
    central += item.name;
  }
  // The central directory starts where the last entry's data ends.
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  // The end record gives disk numbers 0, the entry count twice (this disk and total), the central
  // directory's size and offset, and a zero-length comment.
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0), put16(out, static_cast<unsigned>(items.size())), put16(out, static_cast<unsigned>(items.size()));
  put32(out, static_cast<std::uint32_t>(central.size())), put32(out, central_offset), put16(out, 0);
  write_file(path, out);
}

// emit may be called from the build thread while the test thread runs. The mutex serialises the
// appends, and tests read events only after wait_idle.
class RecordingEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, std::move(payload));
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

// The names in folder, none when it does not exist.
std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error_code overload, a missing folder gives an end iterator instead of throwing, so
  // the set stays empty.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

class Drops : public ::testing::Test {
 protected:
  Drops() : env(Vars{{"PATH", pelk::testing::standin_path()}, {"HOME", home.path().string()},
                     {"PELK_WSL_DISTROS", ""}}) {
    // Routes the app's events into the recorder so tests can check which events were sent.
    app.events = events;
    Settings s = default_settings();
    // Every project in these tests lives under the temp library. "Proj" is created below so drops
    // to it find the project.
    s.libraryRoot = lib.path().string();
    app.state.replace_settings(s);
    std::filesystem::create_directories(lib / "Proj");
  }
  // Waits in the destructor body, before any member is destroyed, so no build still running
  // touches the app or the temp folders.
  ~Drops() override { app.tasks.wait_idle(); }

  // drop_files answers before a build finishes. Waiting afterwards lets tests check the finished
  // state, while the returned result still shows the status at the moment of the answer.
  Result<DropResult> drop(const std::vector<std::filesystem::path>& paths, const std::string& project = "Proj") {
    std::vector<std::string> texts;
    for (const auto& p : paths) texts.push_back(p.string());
    auto r = drop_files(app, project, texts);
    app.tasks.wait_idle();
    return r;
  }
  std::filesystem::path file(const std::string& name, const std::string& data = "x") {
    write_file(src / name, data);
    return src / name;
  }
  // By default the zip holds one small text entry with no version number.
  std::filesystem::path zip(const std::string& name, const std::vector<ZipItem>& items = {{"readme.txt", "hi"}}) {
    write_zip(src / name, items);
    return src / name;
  }
  std::filesystem::path project() const { return lib / "Proj"; }

  TempDir lib, src, home;
  ScopedEnv env;
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  App app;
};

TEST_F(Drops, ANumberFromTheNamesAndTheSourceZip) {
  // The build number comes from the zip name with a version, not from notes-2.0.0.txt. The source
  // zip is the first zip by lower-cased name: "a.zip" sorts before "app-1.4.0.zip" and "b.zip".
  // The other two zips count as extraZips.
  auto r = drop({file("notes-2.0.0.txt"), zip("b.zip"), zip("app-1.4.0.zip"), zip("A.zip")});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->meta.id, "1.4.0");
  EXPECT_EQ(r->meta.zipName, "A.zip");  // zips first, by lower-cased name
  EXPECT_EQ(r->meta.status, "building");
  EXPECT_TRUE(r->building);
  EXPECT_EQ(r->extraZips, 2u);
  EXPECT_FALSE(r->idNote);
  std::string answer = json::write_compact(serialize_drop_result(*r));
  // rfind at position 0 returns 0 only when the text starts with the prefix, so this is a
  // starts-with check on the serialized field order.
  EXPECT_EQ(answer.rfind("{\"meta\":{\"id\":\"1.4.0\",\"project\":\"Proj\",\"createdTs\":", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"status\":\"building\",\"zipName\":\"A.zip\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("},\"building\":true,\"extraZips\":2,\"idNote\":null,\"needsSetup\":null}"), std::string::npos) << answer;
  for (const char* f : {"source/A.zip", "source/app-1.4.0.zip", "source/b.zip", "docs/notes-2.0.0.txt"})
    EXPECT_TRUE(std::filesystem::exists(project() / "1.4.0" / f)) << f;
  // The build ran and ended: the slot is free and "build-finished" was sent.
  EXPECT_FALSE(app.state.build_running());
  // The last event recorded is the end of the build started by this drop.
  ASSERT_FALSE(events->events.empty());
  EXPECT_EQ(events->events.back().first, "build-finished");
}

TEST_F(Drops, DocumentsBeforeConfigurationAndNotesOnTheNumber) {
  // With no version in any zip name, the document's 2.0.0 becomes the number.
  auto r = drop({file("notes-2.0.0.txt"), zip("plain.zip")});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->meta.id, "2.0.0");
  std::filesystem::create_directories(project() / "1.4.2");
  std::filesystem::create_directories(project() / "1.4.0");
  // 1.4.0 is taken, so the drop gets the next number after the highest existing build. 2.0.0 is
  // above 1.4.2, so that gives 2.0.1, and the note explains the change. With no zip the build is
  // "manual" and nothing starts.
  r = drop({file("app-1.4.0.txt")});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->meta.id, "2.0.1");
  EXPECT_EQ(r->idNote, "Build 1.4.0 already exists, so this was filed as 2.0.1");
  EXPECT_EQ(r->meta.status, "manual");
  EXPECT_FALSE(r->building);
  EXPECT_EQ(r->extraZips, 0u);

  std::filesystem::create_directories(lib / "Empty");
  // A project with no builds and no version in any name starts at 0.0.0.
  r = drop({file("readme.md")}, "Empty");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->meta.id, "0.0.0");
  EXPECT_EQ(r->idNote, "No version number found in the file names, so this is build 0.0.0");
}

TEST_F(Drops, TheDesktopApplicationsVersionInsideTheZip) {
  struct Case {
    std::vector<ZipItem> items;
    std::string id;  // empty: no version, so the next number
  };
  // The cases show the rules. A src-tauri config wins over another nested one, node_modules is
  // skipped, and a pre-release suffix is rejected. A non-string top-level version blocks the
  // package.version fallback, while a backslash path with a UTF-8 BOM still reads package.version.
  // "7" and "01.2.3" are kept as written, and a symlink entry is not read.
  const std::vector<Case> cases = {
      {{{"proj/other/sub/tauri.conf.json", R"({"version":"9.9.9"})"},
        {"proj/src-tauri/tauri.conf.json", R"({"version":"0.4.1"})"}},
       "0.4.1"},
      {{{"node_modules/x/tauri.conf.json", R"({"version":"5.5.5"})"}}, ""},
      {{{"tauri.conf.json", R"({"version":"1.0.0-beta"})"}}, ""},
      {{{"a/tauri.conf.json", R"({"version":3,"package":{"version":"2.3.4"}})"}}, ""},
      {{{"a\\tauri.conf.json", "\xEF\xBB\xBF" R"({"package":{"version":"2.3.4"}})"}}, "2.3.4"},
      {{{"tauri.conf.json", R"({"version":"7"})"}}, "7"},
      {{{"tauri.conf.json", R"({"version":"01.2.3"})"}}, "01.2.3"},
      {{{"link/tauri.conf.json", "target", 0120777}}, ""},
  };
  // Every expected version is below 100.0.0, so the cases show that a version found inside a zip
  // is used even though a higher build exists.
  std::filesystem::create_directories(project() / "100.0.0");
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own zip name so earlier source zips do not collide.
    auto r = drop({zip("p" + std::to_string(n++) + ".zip", c.items)});
    ASSERT_TRUE(r.ok()) << r.error();
    if (c.id.empty()) {
      EXPECT_EQ(r->idNote, "No version number found in the file names, so this is build " + r->meta.id);
    } else {
      EXPECT_EQ(r->meta.id, c.id);
      EXPECT_FALSE(r->idNote);
    }
  }
}

TEST_F(Drops, RefusalWhileABuildRunsAndWhatIsNeverRefused) {
  {
    // Fills the active slot by hand, as if another project's build were running. The mutex is the
    // same one drop_files uses to claim the slot.
    std::lock_guard lock(app.state.active_mutex);
    app.state.active = ActiveBuild{"Other", "1.0.0"};
  }
  // Refusal happens before anything is filed, so the project folder stays empty.
  auto refused = drop({file("notes.txt"), zip("app.zip")});
  EXPECT_EQ(refused.error(), "A build is already running. Wait for it to finish before dropping another zip");
  EXPECT_TRUE(std::filesystem::is_empty(project()));
  std::filesystem::create_directories(src / "folder");
  // A drop with no zip is never refused. A missing item is skipped, and a folder is filed whole
  // under files/.
  auto manual = drop({file("notes.txt"), src / "folder", src / "gone.zip"});
  ASSERT_TRUE(manual.ok()) << manual.error();
  EXPECT_EQ(manual->meta.status, "manual");
  EXPECT_TRUE(std::filesystem::is_directory(project() / manual->meta.id / "files/folder"));
  EXPECT_EQ(app.state.settings_copy().libraryRoot, lib.path().string());
  {
    std::lock_guard lock(app.state.active_mutex);
    EXPECT_EQ(app.state.active->project, "Other");
    // Clears the fake build so the fixture's teardown and later checks see a free slot.
    app.state.active.reset();
  }
}

TEST_F(Drops, NothingToFileAndProjectErrors) {
  EXPECT_EQ(drop({src / "gone.txt"}).error(), "Nothing to file: those items no longer exist");
  EXPECT_EQ(drop({}).error(), "Nothing to file: those items no longer exist");
  // With an empty list, the unknown project is reported rather than "nothing to file", so the
  // project is looked up first.
  EXPECT_EQ(drop({}, "Nope").error(), "Project 'Nope' not found");
  EXPECT_TRUE(std::filesystem::is_empty(project()));
  // A drop for myproj files into the folder spelled Proj and records the name asked for.
  auto r = drop({file("a.txt")}, "proj");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->meta.project, "proj");
  EXPECT_TRUE(std::filesystem::exists(project() / r->meta.id / "docs/a.txt"));
}

TEST_F(Drops, TheRunningBuildKeepsTheNameAsGivenAndTheFolderFound) {
  std::promise<void> answered;
  // The build receives a future that stays unset until the checks below are done. The active slot
  // is read while that build is held.
  auto r = drop_files(app, "proj", {zip("app.zip").string()}, answered.get_future().share());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->meta.project, "proj");
  {
    std::lock_guard lock(app.state.active_mutex);
    ASSERT_TRUE(app.state.active);
    EXPECT_EQ(app.state.active->project, "proj");
    EXPECT_EQ(app.state.active->id, r->meta.id);
    EXPECT_EQ(app.state.active->project_dir, project());
  }
  answered.set_value();
  app.tasks.wait_idle();
  EXPECT_FALSE(app.state.build_running());
  // The folder found is used, so no second folder with the requested spelling appears.
  EXPECT_FALSE(std::filesystem::exists(lib / "proj"));
}

TEST_F(Drops, SameZipTwiceAndAFailedFilingLeavesNoRecord) {
  auto z = zip("app.zip");
  // The second copy of the same zip is filed under " (2)" and counted as an extra zip, not
  // dropped.
  auto r = drop({z, z});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->meta.zipName, "app.zip");
  EXPECT_EQ(r->extraZips, 1u);
  EXPECT_TRUE(std::filesystem::exists(project() / r->meta.id / "source/app (2).zip"));

  // "/" has no file name, so filing fails after the zip is accepted. The build slot must still
  // come free.
  auto f = drop({z, "/"});
  EXPECT_EQ(f.error(), "Item has no name");
  EXPECT_FALSE(app.state.build_running());
  // The new build folder goes with what was filed into it.
  EXPECT_EQ(entries(project()), (std::set<std::string>{".work", r->meta.id}));
}

// Files cannot grow past this size while it lives, as on a disk that is full: writes fail
// (with EFBIG, where a full disk answers ENOSPC) instead of the process being stopped.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ is ignored, so a write past the limit returns an error instead of ending the
    // process. The old handler is kept to be put back.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise the
    // soft limit again.
    rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }
  // Copying is deleted, because each copy's destructor would restore the limits again.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

// A drop whose files cannot all be saved leaves no build behind: the listing is as it was,
// and the next drop gets the number again.
TEST_F(Drops, AFilingThatFailsLeavesNoBuildAndFreesItsNumber) {
  // 256 KiB is four times the 64 KiB limit set below, so each copy of a big item fails part-way.
  const std::string big(256 * 1024, 'b');
  struct Case {
    const char* name;
    std::function<std::vector<std::filesystem::path>()> items;
    const char* error_start;
  } cases[] = {
      {"a zip too large", [&] { return std::vector{zip("app-2.0.1.zip", {{"big.bin", big}})}; },
       "Could not copy app-2.0.1.zip: File too large"},
      {"a large file after a small one", [&] { return std::vector{file("app-2.0.1.txt"), file("big-2.0.1.img", big)}; },
       "Could not copy big-2.0.1.img: File too large"},
      {"a folder cut short", [&] {
         // a.txt sorts before z/, so part of the folder is copied before the big file fails. The
         // error then begins with the system message alone.
         write_file(src / "dist-2.0.1/a.txt", "a");
         write_file(src / "dist-2.0.1/z/big.bin", big);
         return std::vector{file("notes-2.0.1.md"), src / "dist-2.0.1"};
       },
       "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The items are created before the limit applies. Writing the big sources under it would fail
    // in the test itself.
    auto items = c.items();
    {
      FileSizeLimit full(64 * 1024);
      auto failed = drop(items);
      ASSERT_FALSE(failed.ok());
      EXPECT_EQ(failed.error().rfind(c.error_start, 0), 0u) << failed.error();
    }
    EXPECT_FALSE(app.state.build_running());
    // Nothing at all remains in the project, not even a partly filled build folder.
    EXPECT_EQ(entries(project()), std::set<std::string>{});
    auto again = drop({file("notes-2.0.1.txt")});
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->meta.id, "2.0.1");
    // Removing the retry's build lets the next case start from an empty project and expect 2.0.1
    // again.
    std::filesystem::remove_all(project() / "2.0.1");
  }
  // A build made by hand whose record cannot be written goes the same way.
  {
    // A limit of 0 makes every write fail, including the new build's record.
    FileSizeLimit full(0);
    EXPECT_FALSE(create_manual_build(app, "Proj").ok());
  }
  EXPECT_EQ(entries(project()), std::set<std::string>{});
}

// Adding to a build that fails part-way takes back only what it added, and moves nothing.
TEST_F(Drops, AnAdditionThatFailsTakesBackOnlyWhatItAdded) {
  auto r = drop({file("notes-1.0.0.txt", "kept")});
  ASSERT_TRUE(r.ok()) << r.error();
  std::filesystem::path build = project() / r->meta.id;
  // A file already inside the library: with the final argument true, add_files moves such files
  // rather than copying them, but only after every item is filed.
  std::filesystem::create_directories(project() / "0.9.0/output");
  write_file(project() / "0.9.0/output/old.apk", "moved away?");
  // big.img is written before the limit applies and is the item whose copy fails.
  write_file(project() / "0.9.0/output/big.img", std::string(256 * 1024, 'b'));
  std::set<std::string> before = entries(build), docs = entries(build / "docs");
  {
    FileSizeLimit full(64 * 1024);
    auto added = add_files(app, "Proj", r->meta.id,
                           {file("readme.md", "r").string(), (project() / "0.9.0/output/old.apk").string(),
                            (project() / "0.9.0/output/big.img").string()},
                           true);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().rfind("Could not copy big.img: File too large", 0), 0u) << added.error();
  }
  // readme.md, which this call added, is gone again, and the earlier note is untouched.
  EXPECT_EQ(entries(build), before);
  EXPECT_EQ(entries(build / "docs"), docs);
  EXPECT_EQ(read_file(build / "docs/notes-1.0.0.txt"), "kept");
  EXPECT_EQ(read_file(project() / "0.9.0/output/old.apk"), "moved away?");
  // The failed call moved nothing out of 0.9.0.
  EXPECT_EQ(entries(project() / "0.9.0/output"), (std::set<std::string>{"big.img", "old.apk"}));

  // Once all are filed, the ones from the library leave their place.
  auto added = add_files(app, "Proj", r->meta.id, {(project() / "0.9.0/output/old.apk").string()}, true);
  ASSERT_TRUE(added.ok()) << added.error();
  // The moved file keeps its output/ folder inside the build.
  EXPECT_EQ(read_file(build / "output/old.apk"), "moved away?");
  EXPECT_EQ(entries(project() / "0.9.0/output"), (std::set<std::string>{"big.img"}));
}

// A Linux name is any bytes. The page holds such a path in its escaped form, and what is
// filed is that very file, under its name with U+FFFD for the bytes that are no text.
TEST_F(Drops, NamesThatAreNotUtf8AreFiledFromTheFileItself) {
  // page_path_text turns the native byte path into the escaped text form the page uses. drop_files
  // is given that text, not a plain string.
  auto page_text = [](const std::filesystem::path& p) { return page_path_text(p.native()); };
  // "caf" followed by U+FFFD in UTF-8, the name both 0xE9 and 0xE8 become.
  const std::string replaced = "caf\xEF\xBF\xBD";
  auto r = drop_files(app, "Proj",
                      {page_text(file("caf\xE9.txt", "latin-1")), page_text(file("caf\xE8.txt", "other")),
                       page_text(file("plain.txt", "plain"))});
  app.tasks.wait_idle();
  ASSERT_TRUE(r.ok()) << r.error();
  std::filesystem::path docs = project() / r->meta.id / "docs";
  EXPECT_EQ(read_file(docs / (replaced + ".txt")), "latin-1");
  // Two different source files map to the same filed name, so the second is renumbered and neither
  // is lost.
  EXPECT_EQ(read_file(docs / (replaced + " (2).txt")), "other");  // the same name once replaced
  EXPECT_EQ(read_file(docs / "plain.txt"), "plain");

  auto added = add_files(app, "Proj", r->meta.id, {page_text(file("r\xE9sum\xE9.md", "cv"))}, false);
  ASSERT_TRUE(added.ok()) << added.error();
  // add_files answers with the names it filed, already with the replacement characters.
  ASSERT_EQ(added.value(), std::vector<std::string>{"r\xEF\xBF\xBDsum\xEF\xBF\xBD.md"});
  EXPECT_EQ(read_file(docs / added.value()[0]), "cv");

  // A text with a NUL that is no escape names nothing; it never stands for the part before it.
  file("a", "a");
  // The explicit length of 3 keeps the NUL inside the string. A plain literal would end at the
  // NUL, and the path would name the existing file "a".
  EXPECT_EQ(drop_files(app, "Proj", {(src / "a").string() + std::string("\0zz", 3)}).error(),
            "Nothing to file: those items no longer exist");
}

TEST_F(Drops, PiGenZipsWaitForTheirEnvironment) {
  // Backslash separators mark build.sh and a stage folder. Together they make this a pi-gen zip.
  std::vector<ZipItem> pigen = {{"image\\build.sh", "#!/bin/sh"}, {"image\\stage-2\\x", "x"}};
  // The project does not exist, yet the drop answers with a setup need. The pi-gen check comes
  // before the project lookup, and the meta stays empty.
  auto r = drop({file("notes.txt"), zip("pi.zip", pigen)}, "NoSuchProject");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->needsSetup);
  EXPECT_FALSE(r->needsSetup->ready);
  EXPECT_EQ(r->needsSetup->distroName, "Ubuntu-24.04");
  EXPECT_EQ(json::write_compact(serialize_drop_result(*r)).rfind(
            "{\"meta\":{\"id\":\"\",\"project\":\"\",\"createdTs\":0,\"status\":\"\",\"zipName\":null,\"appName\":null,"
            "\"appVersion\":null,\"durationSecs\":null,\"note\":\"\",\"outputs\":[],\"error\":null},\"building\":false,"
            "\"extraZips\":0,\"idNote\":null,\"needsSetup\":{\"distroName\":\"Ubuntu-24.04\"", 0),
            0u);
  EXPECT_FALSE(app.state.build_running());
  // Nothing is filed into Proj while the environment is not ready.
  EXPECT_TRUE(std::filesystem::is_empty(project()));
  // Without a stage folder it is no pi-gen zip, and the drop goes on.
  auto plain = drop({zip("nostage.zip", {{"image/build.sh", "x"}})});
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->needsSetup);
}

TEST_F(Drops, DropsAtTheSameMomentNeverShareANumberAFolderOrTheSlot) {
  constexpr int kDrops = 12;
  std::vector<std::filesystem::path> zips, notes;
  for (int i = 0; i < kDrops; ++i) {
    zips.push_back(zip("app-3.0.0-" + std::to_string(i) + ".zip"));
    notes.push_back(file("notes-3.0.0-" + std::to_string(i) + ".txt"));
  }
  // Every slot starts as a failure, so a thread that never wrote its result would show as "not
  // run".
  std::vector<Result<DropResult>> results(kDrops * 2, fail("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < kDrops * 2; ++i)
    threads.emplace_back([&, i] {
      // Even threads drop a zip, which can start a build or be refused. Odd threads drop only a
      // note, which is never refused.
      auto path = i % 2 ? notes[i / 2] : zips[i / 2];
      results[i] = drop_files(app, "Proj", {path.string()});
    });
  for (auto& t : threads) t.join();
  app.tasks.wait_idle();
  std::set<std::string> ids;
  int built = 0, refused = 0;
  for (const auto& r : results) {
    if (!r) {
      EXPECT_EQ(r.error(), "A build is already running. Wait for it to finish before dropping another zip");
      ++refused;
      continue;
    }
    EXPECT_TRUE(ids.insert(r->meta.id).second) << r->meta.id;
    if (r->building) ++built;
  }
  // Each drop was either refused or got a number of its own, with no number given twice.
  EXPECT_EQ(ids.size() + refused, static_cast<std::size_t>(kDrops * 2));
  EXPECT_GE(built, 1);
  // All names carry 3.0.0, but only one drop may take that number. Every other drop gets a
  // different one.
  EXPECT_EQ(ids.count("3.0.0"), 1u);
  // Every answered build owns its folder and its record says so.
  for (const auto& id : ids) EXPECT_TRUE(std::filesystem::exists(project() / id / "meta.json")) << id;
}

}  // namespace
}  // namespace pelk
