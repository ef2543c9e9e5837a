// Reading a record never blocks: a FIFO or a folder in place of settings.json, meta.json,
// project.json or android-options.json reads as an unreadable record, at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <future>

#include "android/android_options.h"
#include "core/app.h"
#include "core/settings_store.h"
#include "library/build_commands.h"
#include "library/build_record.h"
#include "support/test_support.h"

namespace pelk {
namespace {

using testing::TempDir;

enum class InPlace { Fifo, Folder };

void make_in_place(const std::filesystem::path& path, InPlace kind) {
  if (kind == InPlace::Fifo)
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  else
    std::filesystem::create_directories(path);
}

// Runs read; when it is still waiting after a while (blocked on the FIFO), a writer opens
// and closes the FIFO to release it, and the answer is false.
bool reads_without_waiting(const std::filesystem::path& fifo, const std::function<void()>& read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

struct RecordCase {
  std::string name;
  // Where the record lives inside the sandbox.
  std::function<std::filesystem::path(const TempDir&)> path;
  // Reads it and checks that it read as unreadable.
  std::function<void(const TempDir&)> read_as_unreadable;
};

const std::vector<RecordCase>& record_cases() {
  static const std::vector<RecordCase> cases = {
      {"meta.json", [](const TempDir& d) { return d / "proj/1.0.0/meta.json"; },
       [](const TempDir& d) {
         BuildMeta meta = read_build_meta(d / "proj", "proj", "1.0.0");
         EXPECT_EQ(meta.status, "manual");
         EXPECT_EQ(meta.id, "1.0.0");
       }},
      {"project.json", [](const TempDir& d) { return d / "proj/project.json"; },
       [](const TempDir& d) {
         ProjectConfig config = read_project_config(d / "proj");
         EXPECT_FALSE(config.start_build);
         EXPECT_FALSE(config.last_compiles);
       }},
      {"android-options.json", [](const TempDir& d) { return d / "proj/android-options.json"; },
       [](const TempDir& d) {
         EXPECT_EQ(json::write_compact(serialize_android_options(read_android_options(d / "proj"))),
                   json::write_compact(serialize_android_options(default_android_options())));
       }},
      {"settings.json", [](const TempDir& d) { return d / "config" / kAppIdentifier / "settings.json"; },
       [](const TempDir& d) {
         testing::ScopedEnv env({{"XDG_CONFIG_HOME", (d / "config").string()}});
         App app;
         Settings changed = default_settings();
         changed.piCountry = "DE";
         app.state.replace_settings(changed);
         load_settings_file(app);
         EXPECT_EQ(app.state.settings_copy().piCountry, "DE");  // kept: nothing was read
       }},
  };
  return cases;
}

TEST(RecordReaders, AnythingButAFileReadsAsUnreadableAtOnce) {
  for (InPlace kind : {InPlace::Fifo, InPlace::Folder}) {
    for (const auto& c : record_cases()) {
      SCOPED_TRACE(c.name + (kind == InPlace::Fifo ? " as a FIFO" : " as a folder"));
      TempDir dir;
      auto path = c.path(dir);
      std::filesystem::create_directories(path.parent_path());
      make_in_place(path, kind);
      EXPECT_TRUE(reads_without_waiting(path, [&] { c.read_as_unreadable(dir); }));
    }
  }
}

// The listing reads every record: a FIFO meta.json is a build without a readable record.
TEST(RecordReaders, ListingABuildWhoseRecordIsAFifo) {
  TempDir lib;
  std::filesystem::create_directories(lib / "proj/1.0.0");
  ASSERT_EQ(::mkfifo((lib / "proj/1.0.0/meta.json").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((lib / "proj/project.json").c_str(), 0644), 0);
  App app;
  Settings s = default_settings();
  s.libraryRoot = lib.path().string();
  app.state.replace_settings(s);
  Result<std::string> listed = fail("not run");
  EXPECT_TRUE(reads_without_waiting(lib / "proj/1.0.0/meta.json", [&] { listed = list_builds(app, "proj"); }));
  ASSERT_TRUE(listed.ok()) << listed.error();
  const std::string& text = listed.value();
  EXPECT_NE(text.find(R"("status":"manual")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("files":[])"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelk
