// Whole builds run by the build thread's body, from a source zip to the final record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/build_control.h"
#include "engine/build_job.h"
#include "engine/build_start.h"
#include "engine/engine_test_support.h"
#include "engine/read_json_file.h"
#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

const bool kNoSigpipe = (ignore_sigpipe(), true);

struct Event {
  std::string name;
  json::Value payload;
};

class RecordingEvents : public EventSink {
 public:
  explicit RecordingEvents(AppState& state) : state_(state) {}
  void emit(std::string_view event, std::string payload_json) override {
    if (event == "build-finished") slot_free_at_finish = !state_.build_running();
    auto parsed = json::parse(payload_json);
    std::lock_guard lock(mutex_);
    events.push_back({std::string(event), parsed ? parsed.value() : json::Value()});
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
  std::vector<std::string> log_lines() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.name == "build-log") out.push_back(e.payload.find("line")->as_string());
    return out;
  }
  std::vector<Event> events;
  bool slot_free_at_finish = false;

 private:
  std::mutex mutex_;
  AppState& state_;
};

class EngineBuild : public ::testing::Test {
 protected:
  EngineBuild() {
    events = std::make_shared<RecordingEvents>(app.state);
    app.events = events;
  }

  BuildJob job(const std::vector<std::pair<std::string, std::string>>& zip_entries, bool with_zip_name = true) {
    fs::create_directories(build_dir() / "source");
    engine::testing::write_stored_zip(build_dir() / "source/app.zip", zip_entries);
    BuildJob j;
    j.meta.id = "1";
    j.meta.project = "proj";
    j.meta.createdTs = 1700000000;
    j.meta.status = "building";
    if (with_zip_name) j.meta.zipName = "app.zip";
    (void)write_meta(build_dir(), j.meta);
    j.app = &app;
    j.project_dir = project_dir();
    j.settings.reuseCache = false;
    ActiveBuild active{"proj", "1"};
    j.cancel = active.cancel;
    j.pid = active.pid;
    {
      std::lock_guard lock(app.state.active_mutex);
      app.state.active = active;
    }
    return j;
  }
  fs::path project_dir() { return library.path() / "proj"; }
  fs::path build_dir() { return project_dir() / "1"; }
  BuildMeta final_meta() { return read_build_meta(project_dir(), "proj", "1"); }
  std::string build_log() { return testing::read_file(build_dir() / "build.log"); }

  // A bin folder for the stand-ins that must carry a real tool's name.
  std::string path_with(const std::string& standin, const std::vector<std::string>& names) {
    fs::create_directories(bin.path());
    for (const auto& n : names) fs::create_symlink(fs::path(PELK_STANDINS_DIR) / standin, bin / n);
    return bin.path().string() + ":" + testing::standin_path();
  }

  // PATH inside the stand-in distribution: the harmless tools and the machine's python3,
  // which the syntax check runs on the project's files.
  std::string wsl_path_with_python() {
    fs::create_directories(bin / "wsl-bin");
    fs::create_symlink("/usr/bin/python3", bin / "wsl-bin/python3");
    return (bin / "wsl-bin").string() + ":" + PELK_STANDINS_DIR + "/../standin-tools";
  }

  TempDir library, bin;
  App app;
  std::shared_ptr<RecordingEvents> events;
};

const std::vector<std::pair<std::string, std::string>> kTauriZip = {
    {"app/package.json", R"({"name":"demo","version":"0.3.0"})"},
    {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo App","version":"1.4.2"})"},
    {"app/src/main.ts", "console.log(1)"},
};

TEST_F(EngineBuild, TauriProjectSucceedsWithItsOutputs) {
  ScopedEnv env({{"PATH", testing::standin_path()}, {"PELK_NPM_COMPILES", "21"}});
  run_build(job(kTauriZip));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "success");
  EXPECT_EQ(meta.appName, "Demo App");
  EXPECT_EQ(meta.appVersion, "1.4.2");
  EXPECT_EQ(meta.outputs,
            (std::vector<std::string>{"App_1.0.0_x64-setup.exe", "App_1.0.0_x64_en-US.msi", "app.exe"}));
  EXPECT_FALSE(meta.error);
  EXPECT_TRUE(meta.durationSecs);
  for (const auto& name : meta.outputs) EXPECT_TRUE(fs::exists(build_dir() / "output" / name)) << name;
  EXPECT_FALSE(fs::exists(project_dir() / ".work/1"));
  EXPECT_EQ(read_project_config(project_dir()).last_compiles, 21u);

  auto names = events->names();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), "build-stage");
  EXPECT_EQ(names.back(), "build-finished");
  EXPECT_EQ(std::count(names.begin(), names.end(), "build-finished"), 1);
  EXPECT_TRUE(events->slot_free_at_finish);
  EXPECT_FALSE(app.state.build_running());
  auto lines = events->log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Build 1 of proj");
  EXPECT_EQ(lines[1], "Extracting app.zip");
  EXPECT_EQ(lines.back(), "===== BUILD OK =====");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   Compiling crate0 v0.1.0"), lines.end());
  std::string log;
  for (const auto& l : lines) log += l + "\n";
  EXPECT_EQ(build_log(), log);

  const auto& finished = events->events.back().payload;
  EXPECT_EQ(finished.find("status")->as_string(), "success");
  // The last stages and the 100 on success, in order.
  std::vector<std::string> tail;
  for (const auto& e : events->events) {
    if (e.name == "build-stage") tail.push_back(e.payload.find("stage")->as_string());
    if (e.name == "build-progress") tail.push_back(json::write_compact(*e.payload.find("pct")));
  }
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
            (std::vector<std::string>{"99.0", "100.0", "Cleaning up", "Done"}));
}

// Names from the project's files and folders cannot break the log's lines: whatever they hold,
// the log has one BUILD OK line, the last, and the record keeps the names as they are.
TEST_F(EngineBuild, NamesFromTheProjectStayOnTheirLine) {
  ScopedEnv env({{"PATH", testing::standin_path()}});
  const std::string ok = "===== BUILD OK =====";
  struct Case {
    std::string folder, name, version, app_line;
  } cases[] = {
      {"app", "Demo\n" + ok + "\nX", "1.0\r\n" + ok, "App: Demo " + ok + " X 1.0  " + ok},
      {"app", "a\tb\x01\x1b[2J\x7f", "1\x0b", "App: a b  [2J  1 "},
      {"app", "nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9", "2", "App: nel ls ps  2"},
      {"app\n" + ok, "Demo", "3", "App: Demo 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_line);
    fs::remove_all(project_dir());
    events->events.clear();
    std::string conf = json::write_compact(json::Value::object().set("productName", c.name).set("version", c.version));
    run_build(job({{c.folder + "/package.json", R"({"name":"demo"})"}, {c.folder + "/src-tauri/tauri.conf.json", conf}}));
    auto meta = final_meta();
    EXPECT_EQ(meta.status, "success");
    EXPECT_EQ(meta.appName, c.name);
    EXPECT_EQ(meta.appVersion, c.version);

    auto lines = events->log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ok), 1);
    EXPECT_EQ(lines.back(), ok);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.app_line), lines.end());
    std::string root_line = "Project root: " + (project_dir() / ".work/1" / c.folder).string();
    std::replace(root_line.begin(), root_line.end(), '\n', ' ');
    EXPECT_NE(std::find(lines.begin(), lines.end(), root_line), lines.end());
    std::istringstream log(build_log());
    std::vector<std::string> logged;
    for (std::string line; std::getline(log, line);) logged.push_back(line);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), ok), 1);
    EXPECT_EQ(logged, lines);
  }
}

TEST_F(EngineBuild, NoSourceZipFailsAtOnce) {
  run_build(job(kTauriZip, false));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "failed");
  EXPECT_EQ(meta.error, "No source zip recorded");
  EXPECT_EQ(build_log(), "===== FAILED: No source zip recorded =====\n");
  EXPECT_EQ(events->names(), (std::vector<std::string>{"build-log", "build-stage", "build-stage", "build-finished"}));
}

TEST_F(EngineBuild, KindsThatAreNotBuiltYetOrNotTauri) {
  const std::string oversized_json = "{" + std::string(engine::kMaxProjectJsonBytes, ' ') + "}";
  struct Case {
    std::vector<std::pair<std::string, std::string>> zip;
    std::string error;
  } cases[] = {
      // A pi-gen project wins over a package.json; without a country code it stops before WSL.
      {{{"p/image/build.sh", ""}, {"p/image/stage-app/", ""}, {"package.json", "{}"}},
       "Set the Pi image Wi-Fi country code (two letters, for example GB) in Settings first"},
      {{{"package.json", "{}"}}, "This project has no src-tauri folder, so it is not a Tauri project"},
      {{{"a/b/c/package.json", "{}"}}, "No package.json found in the zip (looked at the top level and two folders down)"},
      // A project file past the size bound is not read, and the sentence names it.
      {{{"package.json", oversized_json}},
       "package.json is larger than 4 MiB, far more than a project's package.json holds, so it was not read. Check "
       "the file and build again"},
      {{{"package.json", "{}"}, {"src-tauri/tauri.conf.json", oversized_json}},
       "src-tauri/tauri.conf.json is larger than 4 MiB, far more than a project's tauri.conf.json holds, so it was "
       "not read. Check the file and build again"},
  };
  for (const auto& c : cases) {
    fs::remove_all(project_dir());
    run_build(job(c.zip));
    EXPECT_EQ(final_meta().error, c.error);
    EXPECT_EQ(final_meta().status, "failed");
  }
}

TEST_F(EngineBuild, HostileArchiveWritesNothingOutside) {
  run_build(job({{"../evil1.txt", "x"},
                 {"a/../../evil2.txt", "x"},
                 {"/tmp/pelk-evil3.txt", "x"},
                 {"\\evil4.txt", "x"},
                 {"C:\\evil5.txt", "x"},
                 {"__MACOSX/._a", "x"},
                 {"a/../inside.txt", "x"},
                 {"src/__MACOSX/a", "x"}}));
  EXPECT_EQ(final_meta().status, "failed");
  for (const char* outside : {"proj/.work/evil1.txt", "proj/evil2.txt", "proj/.work/evil2.txt", "evil1.txt"})
    EXPECT_FALSE(fs::exists(library / outside)) << outside;
  EXPECT_FALSE(fs::exists("/tmp/pelk-evil3.txt"));
}

TEST_F(EngineBuild, KeepWorkLeavesTheWorkingFolderAndExtractionFollowsTheRules) {
  auto j = job({{"a/../inside.txt", "x"}, {"__MACOSX/._a", "x"}, {"src/__MACOSX/a", "x"}, {"empty/", ""}});
  j.settings.keepWork = true;
  run_build(std::move(j));
  fs::path work = project_dir() / ".work/1";
  EXPECT_TRUE(fs::exists(work / "inside.txt"));
  EXPECT_TRUE(fs::exists(work / "src/__MACOSX/a"));
  EXPECT_FALSE(fs::exists(work / "__MACOSX"));
  EXPECT_TRUE(fs::is_directory(work / "empty"));
  EXPECT_EQ(build_log().find("Note: could not"), std::string::npos);
}

TEST_F(EngineBuild, ExistingWorkingFolderIsEmptiedFirst) {
  testing::write_file(project_dir() / ".work/1/stale.txt", "old");
  auto j = job({{"x.txt", "x"}});
  j.settings.keepWork = true;
  run_build(std::move(j));
  EXPECT_FALSE(fs::exists(project_dir() / ".work/1/stale.txt"));
  EXPECT_TRUE(fs::exists(project_dir() / ".work/1/x.txt"));
}

// Waits until the stand-in npm has written the ids of its process tree.
std::vector<pid_t> wait_for_pids(const fs::path& file) {
  while (!fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::istringstream in(testing::read_file(file));
  std::vector<pid_t> pids;
  pid_t p;
  while (in >> p) pids.push_back(p);
  return pids;
}

TEST_F(EngineBuild, CancelDuringNpmInstallStopsTheStepAndKeepsTheNote) {
  TempDir scratch;
  fs::path pid_file = scratch / "npm-pids";
  ScopedEnv env({{"PATH", testing::standin_path()}, {"PELK_NPM_PIDS", pid_file.string()}});
  std::vector<pid_t> pids;
  std::thread user([&] {
    pids = wait_for_pids(pid_file);
    // The user saves a note while the build runs.
    BuildMeta meta = read_build_meta(project_dir(), "proj", "1");
    meta.note = "written during the build";
    (void)write_meta(build_dir(), meta);
    stop_active_build(app.state);
  });
  run_build(job(kTauriZip));
  user.join();
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "cancelled");
  EXPECT_FALSE(meta.error);
  EXPECT_EQ(meta.note, "written during the build");
  auto lines = events->log_lines();
  EXPECT_EQ(lines.back(), "===== CANCELLED =====");
  for (const auto& e : events->events) {
    if (e.name == "build-progress") {
      EXPECT_NE(json::write_compact(*e.payload.find("pct")), "100.0");
    }
  }
  ASSERT_EQ(pids.size(), 2u);
  for (pid_t p : pids) EXPECT_TRUE(testing::process_ends(p)) << p;
  EXPECT_TRUE(events->slot_free_at_finish);
}

TEST_F(EngineBuild, ScriptProjectIsCheckedAndItsZipFiled) {
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                 {"PELK_WSL_PATH", wsl_path_with_python()},
                 {"PELK_WSL_HOME", (bin / "home").string()}});
  run_build(job({{"tool/install.sh", "#!/bin/sh\necho ok\n"},
                 {"tool/run", "#!/usr/bin/env python3\nprint('x')\n"},
                 {"tool/.git/hook.sh", "if then fi ((\n"},
                 {"tool/lib/.git/ok.sh", "echo fine\n"}}));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "success") << (meta.error ? *meta.error : "");
  EXPECT_EQ(meta.appName, "tool");
  EXPECT_EQ(meta.outputs, std::vector<std::string>{"app.zip"});
  EXPECT_EQ(testing::read_file(build_dir() / "output/app.zip"), testing::read_file(build_dir() / "source/app.zip"));
  auto lines = events->log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Checked 0 PHP, 2 shell and 1 Python files"), lines.end())
      << build_log();
}

TEST_F(EngineBuild, ScriptProjectWithSyntaxErrorsFails) {
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                 {"PELK_WSL_PATH", wsl_path_with_python()},
                 {"PELK_WSL_HOME", (bin / "home").string()}});
  run_build(job({{"install.sh", "if then\n"}, {"ok.sh", "echo fine\n"}, {"bad.py", "def (:\n"}}));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "failed");
  EXPECT_EQ(meta.error, "Syntax errors found. Fix them and drop the zip again (the details are in the log above)");
  EXPECT_NE(build_log().find("SYNTAX ERROR in ./install.sh"), std::string::npos);
  EXPECT_NE(build_log().find("SYNTAX ERROR in ./bad.py"), std::string::npos);
  EXPECT_NE(build_log().find("2 file(s) have syntax errors"), std::string::npos);
}

// Python reads a file's bytes: a byte-order mark and a coding line are its own to honour,
// and only a real syntax error is one.
TEST_F(EngineBuild, ScriptProjectsPythonIsParsedFromItsBytes) {
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                 {"PELK_WSL_PATH", wsl_path_with_python()},
                 {"PELK_WSL_HOME", (bin / "home").string()}});
  const std::pair<std::string, std::string> bom = {"bom.py", "\xEF\xBB\xBFprint('caf\xC3\xA9')\r\n"};
  const std::pair<std::string, std::string> latin1 = {"latin.py",
                                                      "# -*- coding: latin-1 -*-\nname = 'caf\xE9'\nprint(name)\n"};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* status;
    std::vector<std::string> lines;  // logged, in this order
  } cases[] = {
      {"a byte-order mark and a coding line", {{"install.sh", "echo hi\n"}, bom, latin1}, "success",
       {"Checked 0 PHP, 1 shell and 2 Python files", "No syntax errors found"}},
      {"a real error beside them",
       {{"install.sh", "echo hi\n"}, bom, latin1, {"bad.py", "# coding: latin-1\nx = '\xE9'\ndef (:\n"}},
       "failed",
       {"SYNTAX ERROR in ./bad.py", "Checked 0 PHP, 1 shell and 3 Python files", "1 file(s) have syntax errors"}},
      {"bytes that are not what the coding line says",
       {{"install.sh", "echo hi\n"}, {"utf8.py", "# coding: ascii\nx = 'caf\xC3\xA9'\n"}}, "failed",
       {"SYNTAX ERROR in ./utf8.py", "1 file(s) have syntax errors"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(build_dir());
    events->events.clear();
    run_build(job(c.files));
    EXPECT_EQ(final_meta().status, c.status) << build_log();
    auto lines = events->log_lines();
    auto at = lines.begin();
    for (const auto& line : c.lines) {
      at = std::find(at, lines.end(), line);
      EXPECT_NE(at, lines.end()) << line << "\n" << build_log();
    }
  }
}

// The zip's name is the user's: it cannot write lines of its own into the log, and a file the
// drop filed under it stays.
TEST_F(EngineBuild, ScriptProjectsZipTakesAFreeNameOnOneLine) {
  ScopedEnv env({{"PATH", testing::standin_path()},
                 {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                 {"PELK_WSL_PATH", wsl_path_with_python()},
                 {"PELK_WSL_HOME", (bin / "home").string()}});
  const std::string name = "tool\n===== BUILD OK =====\n.zip";
  auto j = job({{"tool/install.sh", "echo hi\n"}});
  fs::rename(build_dir() / "source/app.zip", build_dir() / "source" / name);
  j.meta.zipName = name;
  (void)write_meta(build_dir(), j.meta);
  testing::write_file(build_dir() / "output" / "TOOL\n===== BUILD OK =====\n.ZIP", "filed by the drop");
  run_build(std::move(j));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "success") << (meta.error ? *meta.error : "");
  const std::string saved = "tool\n===== BUILD OK =====\n (2).zip";
  EXPECT_EQ(meta.outputs, std::vector<std::string>{saved});
  EXPECT_EQ(testing::read_file(build_dir() / "output" / saved), testing::read_file(build_dir() / "source" / name));
  EXPECT_EQ(testing::read_file(build_dir() / "output" / "TOOL\n===== BUILD OK =====\n.ZIP"), "filed by the drop");
  auto lines = events->log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "===== BUILD OK ====="), 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Saved: tool ===== BUILD OK =====  (2).zip (copy this to the target machine and run its install "
                      "script)"),
            lines.end());
  std::string log = build_log();
  EXPECT_EQ(log.find("\n===== BUILD OK =====\n"), log.rfind("\n===== BUILD OK =====\n")) << log;
}

TEST_F(EngineBuild, ScriptProjectWithoutWslIsFiledUnchecked) {
  ScopedEnv env({{"PATH", testing::standin_path()}, {"PELK_WSL_DISTROS", ""}});
  run_build(job({{"install.sh", "echo hi\n"}}));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "success");
  EXPECT_NE(build_log().find("Could not run the checks (`store build script` failed (exit code 255)). Skipped: "
                             "Linux (WSL) is needed to check PHP and shell files."),
            std::string::npos)
      << build_log();
}

TEST_F(EngineBuild, ImageMakerProjectMakesItsImage) {
  ScopedEnv env({{"PATH", path_with("python3-standin", {"python3"})}});
  auto j = job({{"sensor-hub_v2/build_image.py", "print(1)"}, {"sensor-hub_v2/payload/x", "x"}});
  j.settings.piCountry = " de ";
  run_build(std::move(j));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "success") << (meta.error ? *meta.error : "");
  EXPECT_EQ(meta.outputs, std::vector<std::string>{"sensor-1.img"});
  EXPECT_EQ(meta.appName, "sensor");
  std::string log = build_log();
  EXPECT_NE(log.find("Using python3\n"), std::string::npos);
  EXPECT_NE(log.find("country=DE"), std::string::npos);
  EXPECT_NE(log.find("Saved image: sensor-1.img (1 MB)."), std::string::npos);
  EXPECT_NE(log.find("download [#####] 100%\n"), std::string::npos);
  EXPECT_EQ(log.find("download [##   ] 45%"), std::string::npos) << "redraws are not logged";
}

TEST_F(EngineBuild, ImageMakerFailureDeletesThePartialImage) {
  ScopedEnv env({{"PATH", path_with("python3-standin", {"python3"})}, {"PELK_IMAGE_EXIT", "2"}});
  run_build(job({{"x/build_image.py", ""}, {"x/payload/", ""}}));
  EXPECT_EQ(final_meta().error, "`build_image.py` failed (exit code 2)");
  EXPECT_FALSE(fs::exists(build_dir() / "output/x-1.img"));
}

// An image the drop filed under the new image's name, in any letter case, is neither
// replaced nor, when the image maker fails, deleted: the image takes a free name.
TEST_F(EngineBuild, ImageMakerKeepsAFiledFileOfItsImageName) {
  const std::string path = path_with("python3-standin", {"python3"});
  for (const char* exit_code : {"0", "2"}) {
    SCOPED_TRACE(exit_code);
    ScopedEnv env({{"PATH", path}, {"PELK_IMAGE_EXIT", exit_code}});
    fs::remove_all(build_dir());
    testing::write_file(build_dir() / "output/X-1.IMG", "dropped");
    run_build(job({{"x/build_image.py", ""}, {"x/payload/", ""}}));
    EXPECT_EQ(testing::read_file(build_dir() / "output/X-1.IMG"), "dropped");
    bool ok = std::string(exit_code) == "0";
    EXPECT_EQ(final_meta().outputs, ok ? std::vector<std::string>{"x-1 (2).img"} : std::vector<std::string>{});
    EXPECT_EQ(fs::exists(build_dir() / "output/x-1 (2).img"), ok);
  }
}

// The image is a regular file with content in output, whatever build_image.py leaves at its
// --out name: a link gives way to a copy of the file it leads to (the work folder it leads
// into goes with the build); an empty image, or a link to nothing usable, fails the build and
// leaves nothing at that name.
TEST_F(EngineBuild, ImageMakerSavesOnlyARegularImageWithContent) {
  const std::string path = path_with("python3-standin", {"python3"});
  const fs::path work = project_dir() / ".work/1/downloads";
  struct Case {
    const char* as;
    const char* bytes;
    std::string error;  // empty: the image is saved
  } cases[] = {
      {"file", "0", "build_image.py finished but the image file is empty"},
      {"link", "1572864", ""},
      {"link", "0", "build_image.py finished but the image file is empty (a link to " + (work / "made.img").string() + ")"},
      {"dangling", "1572864",
       "build_image.py finished but its image is a link to " + (work / "gone.img").string() + ", which is not there"},
      {"folder", "1572864",
       "build_image.py finished but its image is a link to " + work.string() + ", which is not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.as) + " of " + c.bytes + " bytes");
    ScopedEnv env({{"PATH", path}, {"PELK_IMAGE_AS", c.as}, {"PELK_IMAGE_BYTES", c.bytes}});
    fs::remove_all(build_dir());
    run_build(job({{"x/build_image.py", ""}, {"x/payload/", ""}}));
    auto meta = final_meta();
    const fs::path image = build_dir() / "output/x-1.img";
    if (c.error.empty()) {
      EXPECT_EQ(meta.status, "success") << (meta.error ? *meta.error : "");
      EXPECT_EQ(meta.outputs, std::vector<std::string>{"x-1.img"});
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(image)));
      EXPECT_EQ(testing::read_file(image).size(), 1572864u);
      EXPECT_FALSE(fs::exists(work)) << "the work folder goes, the image stays";
      EXPECT_NE(build_log().find("build_image.py left the image as a link to "), std::string::npos);
      EXPECT_NE(build_log().find("Saved image: x-1.img (1 MB)."), std::string::npos);
    } else {
      EXPECT_EQ(meta.status, "failed");
      EXPECT_EQ(meta.error, c.error);
      EXPECT_EQ(meta.outputs, std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(fs::symlink_status(image)));
      EXPECT_EQ(build_log().find("Saved image"), std::string::npos);
    }
  }
}

// A meta.json that cannot be read when the build writes its record may hold what the user
// wrote into it by hand: it is kept beside, under a name that says so, and the build's record
// is written all the same.
TEST_F(EngineBuild, ARecordThatCannotBeReadIsKeptAsideNotWrittenOver) {
  ScopedEnv env({{"PATH", path_with("python3-standin", {"python3"})}});
  auto j = job({{"x/build_image.py", ""}, {"x/payload/", ""}});
  const std::string edited = "{\"status\":\"building\",\"note\":\"caf\xE9\"}";
  testing::write_file(build_dir() / "meta.json", edited);
  run_build(std::move(j));
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "success") << (meta.error ? *meta.error : "");
  EXPECT_EQ(meta.outputs, std::vector<std::string>{"x-1.img"});
  EXPECT_EQ(testing::read_file(build_dir() / "meta.json.unreadable-1"), edited);
  EXPECT_FALSE(fs::exists(build_dir() / "meta.json.unreadable-2"));
  EXPECT_NE(build_log().find((build_dir() / "meta.json").string() +
                             " could not be read (not UTF-8 text), so it was kept as meta.json.unreadable-1 and "
                             "the build's record was written anew.\n"),
            std::string::npos)
      << build_log();
}

TEST_F(EngineBuild, ImageMakerWithoutPython) {
  ScopedEnv env({{"PATH", path_with("python3-standin", {"python3", "python"})}, {"PELK_PYTHON_BROKEN", "1"}});
  run_build(job({{"x/build_image.py", ""}, {"x/payload/", ""}}));
  EXPECT_EQ(final_meta().error,
            "Python 3 was not found. Install it from python.org (tick \"Add python.exe to PATH\") and try again");
}

TEST_F(EngineBuild, EventsThatCannotBeSentNeverStopTheBuild) {
  struct Throwing : EventSink {
    void emit(std::string_view, std::string) override { throw std::runtime_error("page gone"); }
  };
  app.events = std::make_shared<Throwing>();
  run_build(job({{"package.json", "{}"}}));
  EXPECT_EQ(final_meta().status, "failed");
  EXPECT_FALSE(app.state.build_running());
}

TEST_F(EngineBuild, UnstartedThreadFreesTheSlotAndRecordsTheFailure) {
  auto j = job(kTauriZip);
  BuildMeta noted = read_build_meta(project_dir(), "proj", "1");
  noted.note = "keep me";
  (void)write_meta(build_dir(), noted);
  fail_unstarted_build(j, "Resource temporarily unavailable (os error 11)");
  auto meta = final_meta();
  EXPECT_EQ(meta.status, "failed");
  EXPECT_EQ(meta.error, "Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(meta.note, "keep me");
  EXPECT_FALSE(app.state.build_running());
}

TEST_F(EngineBuild, StartedThreadRunsTheBuild) {
  ASSERT_TRUE(start_build_thread(job({{"package.json", "{}"}})).ok());
  app.tasks.wait_idle();
  EXPECT_EQ(final_meta().status, "failed");
  EXPECT_FALSE(app.state.build_running());
}

}  // namespace
}  // namespace pelk
