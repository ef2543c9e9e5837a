// The page's own process killed from outside, as a crash of the web engine ends it: the window
// loads the page again, which answers calls and shows the build that is still running; a page
// that keeps dying is not reloaded without end, and the window says why.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "engine/engine_test_support.h"
#include "outside_actions.h"
#include "page_driving.h"
#include "support/test_support.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// The window writes this line to its standard error each time it loads the page again after the
// page's process dies, so the tests count it in the kept stderr file to learn how many reloads
// happened.
constexpr const char* kReloading = "The page's process ended (it crashed): loading the page again.";
// Expected after the third death of the page within a minute. The second test waits for it before
// checking that no new page process was started.
constexpr const char* kGivingUp = "The page's process ended (it crashed), 3 times within a minute: the page is not loaded again.";

// Counts non-overlapping matches: each search starts after the end of the last match, so "aa" is
// found once in "aaa". Both callers pass a non-empty constant.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Finds the page's process among the program's own processes and sends it SIGKILL, which the page
// cannot catch or clean up after, as when the web engine crashes. A failed ASSERT here returns
// only from this helper.
void kill_page_process(const WindowSession& session) {
  pid_t page = page_process_of(session.pid());
  ASSERT_GT(page, 0) << "the program has no page process";
  ASSERT_EQ(::kill(page, SIGKILL), 0);
}

// Runs in every page the window loads: the first starts a build that waits at its npm install
// and leaves a call unanswered; the page loaded after the kill finds that build.
constexpr const char* kScript = R"JS(
const running = await T.invoke("active_build");
if (!running) {
  const settings = await T.invoke("get_settings");
  await T.invoke("set_settings", { settings: { ...settings, libraryRoot: LIBRARY, setupDone: true } });
  await T.invoke("create_project", { name: "Kept", startBuild: null });
  const dropped = await T.invoke("drop_files", { project: "Kept", paths: [ZIP] });
  // Answered only once the page is gone: the answer must go nowhere.
  T.invoke("test:task");
  await T.report("first", { id: dropped.meta.id, building: dropped.building });
  await new Promise(() => {});
}
const zone = await waitFor(".dropzone.busy");
const cancel = await waitFor(".dropzone.busy button", "Cancel build");
const seen = {
  running,
  project: (await waitFor(".proj.sel .name")).textContent,
  id: (await waitFor(".build-id", undefined, zone)).textContent,
  stage: (await waitFor(".mid", undefined, zone)).textContent,
};
await T.invoke("test:release");
seen.libraryRoot = (await T.invoke("get_settings")).libraryRoot;
const finished = new Promise((resolve) => window.__PELK__.listen("build-finished", ({ payload }) => resolve(payload)));
press(cancel);
seen.status = (await finished).status;
await T.report("second", seen);
await T.quit();
)JS";

// The first page load starts a build and leaves a call unanswered. After the kill, the reloaded
// page must find the same build still running, show it and cancel it, and the program must still
// exit with 0.
TEST(PageProcess, KilledPageComesBackAndShowsTheRunningBuild) {
  ScratchDir work("pelk-page-process");
  fs::path library = work.path / "Library";
  fs::create_directories(library);
  fs::path zip = work.path / "kept.zip";
  engine::testing::write_stored_zip(zip, {{"app/package.json", R"({"name":"kept","version":"0.1.0"})"},
                                          {"app/src-tauri/tauri.conf.json", R"({"productName":"Kept","version":"0.1.0"})"}});
  fs::path npm_pids = work.path / "npm-pids";
  // json::quoted makes JSON strings, which are also valid JavaScript string literals, so the
  // script can read LIBRARY and ZIP as plain constants.
  std::string constants = "const LIBRARY = " + json::quoted(library.string()) + ", ZIP = " + json::quoted(zip.string()) + ";\n";
  WindowSession session(constants + kPageDriving + kScript,
                        {{"PATH", standin_path()}, {"STANDIN_DIR", work.path.string()}, {"PELK_NPM_PIDS", npm_pids.string()}},
                        {.keep_stderr = true});

  Value first = session.report("first");
  std::string id = text_of(first.find("id"));
  ASSERT_FALSE(id.empty());
  // The kill must land while the build is in its npm install, which the appearance of the npm-pids
  // file shows. Otherwise the reloaded page could find no build, or one at another stage than
  // "Building...".
  ASSERT_TRUE(wait_until([&] { return fs::exists(npm_pids); })) << "the build never reached its npm install";
  kill_page_process(session);

  Value second = session.report("second");
  const Value* running = second.find("running");
  // active_build, asked first by the reloaded page, has to answer with the build object. A null
  // answer would make that page start a new project.
  ASSERT_TRUE(running && running->is_object());
  EXPECT_EQ(text_of(running->find("project")), "Kept");
  EXPECT_EQ(text_of(running->find("id")), id);
  EXPECT_EQ(text_of(second.find("project")), "Kept");
  EXPECT_EQ(text_of(second.find("id")), id);
  EXPECT_EQ(text_of(second.find("stage")), "Building...");
  EXPECT_EQ(text_of(second.find("libraryRoot")), library.string());
  // The reloaded page presses Cancel only after test:release, so the finished build reports
  // "cancelled" rather than an outcome of its own.
  EXPECT_EQ(text_of(second.find("status")), "cancelled");
  EXPECT_EQ(session.wait_exit(), 0);
  std::string log = read_text(session.stderr_file());
  // One kill should cause exactly one reload.
  EXPECT_EQ(count_of(log, kReloading), 1u) << log;
}

TEST(PageProcess, ThirdDeathWithinAMinuteShowsWhyInsteadOfReloading) {
  WindowSession session(R"JS(
    await T.report("loaded", true);
  )JS", {}, {.keep_stderr = true});
  // Each round waits for the newly loaded page's report before killing it, so each of the three
  // kills hits a page that has started.
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(session.report("loaded").is_bool());
    kill_page_process(session);
  }
  // The give-up line may be written a little after the third kill, so stderr is polled until it
  // appears.
  ASSERT_TRUE(wait_until([&] { return read_text(session.stderr_file()).find(kGivingUp) != std::string::npos; }))
      << read_text(session.stderr_file());
  std::string log = read_text(session.stderr_file());
  // Three deaths bring two reloads and then the give-up message.
  EXPECT_EQ(count_of(log, kReloading), 2u) << log;
  // -1 means the program has no page process left at all.
  EXPECT_EQ(page_process_of(session.pid()), -1) << "a page was started again";

  fs::path shots = fresh_shots_folder("window-page-process");
  ProcessOptions grab;
  // ImageMagick's import grabs the whole screen, including the window's explanation of why the
  // page was not loaded again.
  grab.argv = {"import", "-window", "root", (shots / "gave-up.png").string()};
  EXPECT_EQ(run_with_timeout(grab, std::chrono::seconds(30)), 0);
  // The window still answers: it closes as usual.
  ASSERT_TRUE(ask_window_to_close("Pelk Builder"));
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
