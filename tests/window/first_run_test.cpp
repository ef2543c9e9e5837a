// A first start in the real window, driven through the page as a person would: the welcome
// dialog, the library folder from the native picker, a new project, a dropped zip built by
// the stand-in npm, then the build's menus. Screenshots of each step go to a folder the test
// prints.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engine_test_support.h"
#include "support/test_support.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// With PELK_NPM_PIDS set, the stand-in npm's install waits for a child it names in that file;
// ending the child lets the build go on. Released at the latest when the test ends, so a
// failed run leaves nothing waiting.
struct NpmHold {
  fs::path pids;
  // Turns true only after a SIGTERM has been sent, so the destructor does nothing more once the
  // test body has already released the hold.
  bool released = false;
  void release() {
    if (released) return;
    // Both start at zero, so a missing, empty or half-written file leaves child_pid at 0 and
    // returns without marking anything; a later call can try again.
    int npm_pid = 0, child_pid = 0;
    std::istringstream(read_text(pids)) >> npm_pid >> child_pid;
    // A zero or negative pid here would make kill signal a group of processes rather than the one
    // child, so such a value sends nothing and keeps released false.
    if (child_pid <= 0) return;
    ::kill(child_pid, SIGTERM);
    // Set once the signal is sent, whatever kill returns.
    released = true;
  }
  // npm_hold is declared before the session in the test, so this runs after the session has been
  // destroyed, also when an ASSERT has left the test early.
  ~NpmHold() { release(); }
};

// The steps, in the page (with the helpers of page_driving.h).
constexpr const char* kScript = R"JS(
const buildMenu = async (item) => {
  rightClick(await waitFor(".build-h"));
  press(await waitFor("[role=menuitem]", item));
  await gone("[role=menu]");
};

// 1. The first start asks where the library goes.
const welcome = await waitFor("[role=dialog]");
await T.report("welcome", { title: (await waitFor(".panel-h", undefined, welcome)).textContent, text: welcome.innerText });
await shot("01-welcome");

// 2. The folder: typed, then confirmed in the native picker, then used.
const field = await waitFor("[role=dialog] input.field");
type(field, LIBRARY + "/");
await T.invoke("test:answer_dialog", { response: "accept" });
press(await waitFor("[role=dialog] button", "Browse"));
await until("the picked folder in the field", () => field.value === LIBRARY);
await shot("02-folder-picked");
press(await waitFor("[role=dialog] button", "Use this folder"));
await gone("[role=dialog]");
const empty = await waitFor(".panel-b .dim", "No projects yet. Click + New to add your first one (for example Pelk Decoder), then drop its zip in.");
await T.report("library", { field: field.value, empty: empty.textContent });
await shot("03-library-chosen");

// 3. A project through "+ New".
press(await waitFor("button", "+ New"));
const name = await waitFor("input[placeholder^='Project name']");
type(name, "Pelk Decoder");
await shot("04-new-project");
press(await waitFor("button", "Create"));
await waitFor(".proj.sel .name", "Pelk Decoder");
const zone = await waitFor("[data-drop=newbuild]");
await shot("05-project-created");

// 4. The zip dragged over the drop zone, dropped, built live and finished.
await dropAt(zone, "enter", [ZIP]);
await dropAt(zone, "over", []);
await until("the drop zone lit", () => find(".dropzone.hot"));
await shot("06-drag-over");
await dropAt(zone, "drop", [ZIP]);
const cancel = await waitFor(".dropzone.busy button", "Cancel build");
const running = cancel.closest(".dropzone");
const id = (await waitFor(".build-id", undefined, running)).textContent;
// The stand-in npm holds its install step until the test lets it go.
const log = await until("install output in the log", () => {
  const pre = find("pre.log");
  return pre && pre.textContent.includes("added 3 packages") ? pre : null;
});
// The stage comes with its own event and the row with the builds list read after the drop:
// each is waited for as the held install shows it.
const stage = await waitFor(".dropzone.busy .mid", "npm install...");
const rowStatus = await waitFor(".build .status", "npm install");
const caption = await waitFor(".panel-h .mid", "live · " + id, log.closest(".panel"));
await T.report("running", {
  id,
  stage: stage.textContent,
  pct: (await waitFor(".pbar-pct", undefined, running)).textContent,
  rowStatus: rowStatus.textContent,
  log: log.textContent,
  caption: caption.textContent,
});
await shot("07-build-running");
await T.report("paused", true);
const banner = await waitFor(".dropzone .status.success", "build complete");
await gone("button", "Cancel build");
// The row's files come with the builds list read after the end.
await until("the row's output chips", () => document.querySelectorAll(".build .chip-exe").length === 3);
await T.report("finished", {
  banner: banner.textContent,
  pct: (await waitFor(".dropzone .pbar-pct", "100%")).textContent,
  rowStatus: (await waitFor(".build .status", "success")).textContent,
  chips: [...document.querySelectorAll(".build .chip-exe")].map((c) => c.textContent),
});
await shot("08-build-finished");
// The live log ends with the build; its saved log is a row's "View" away.
const logLine = await waitFor(".build .file .fname", "build.log");
press(await waitFor("button", "View", logLine.closest(".file")));
const saved = await until("the saved log", () => {
  const pre = find("pre.log");
  return pre && pre.textContent.includes("BUILD OK") ? pre : null;
});
const savedCaption = await waitFor(".panel-h .mid", "build " + id, saved.closest(".panel"));
await T.report("savedLog", { caption: savedCaption.textContent, log: saved.textContent });
await shot("09-saved-log");

// 5. The build's menu: copy its upload files, open its folder, delete it.
rightClick(await waitFor(".build-h"));
const copyItem = await waitFor("[role=menuitem]", "Copy exe + docs (for uploading)");
await shot("10-build-menu");
press(copyItem);
const toast = await until("the copied toast", () =>
  [...document.querySelectorAll("[role=status]")].find((t) => t.textContent.startsWith("Copied")));
const clipboard = await T.invoke("clipboard_read");
await T.report("copied", { toast: toast.textContent, clipboard });
await shot("11-copied");
await buildMenu("Open build folder");
await T.report("opened", true);
await buildMenu("Delete build...");
const confirm = await waitFor("[role=dialog]");
await T.report("confirm", { title: (await waitFor(".panel-h", undefined, confirm)).textContent, text: confirm.innerText });
await shot("12-delete-confirm");
press(await waitFor("[role=dialog] button", "Delete build"));
await gone("[role=dialog]");
await gone(".build");
await T.report("deleted", { rows: document.querySelectorAll(".build").length, zone: (await waitFor("[data-drop=newbuild]")).innerText });
await shot("13-build-deleted");
await T.quit();
)JS";

// The test reads the script's reports in the order the script sends them, and between them checks
// what the program has written to disk.
TEST(FirstRun, WelcomeFolderProjectDropBuildAndMenus) {
  ScratchDir work("pelk-first-run");
  // The library folder's name holds a space, so the path reaches the page only as a JSON-quoted
  // string.
  fs::path library = work.path / "Pelk Library";
  fs::path record = work.path / "record";
  fs::create_directories(library);
  fs::create_directories(record);
  fs::path zip = work.path / "pelk-decoder.zip";
  engine::testing::write_stored_zip(zip, {{"app/package.json", R"({"name":"pelk-decoder","version":"0.3.0"})"},
                                          {"app/src-tauri/tauri.conf.json", R"({"productName":"Pelk Decoder","version":"1.2.0"})"}});
  fs::path npm_pids = work.path / "npm-pids";
  // Declared before the session so that it outlives it.
  NpmHold npm_hold{npm_pids};
  fs::path shots = fresh_shots_folder("window-first-run");

  // Prepended as JavaScript source for the script to use; json::quoted turns each path into a
  // valid string literal, whatever spaces or backslashes it holds.
  std::string constants = "const LIBRARY = " + json::quoted(library.string()) + ", ZIP = " + json::quoted(zip.string()) +
                          ", SHOTS = " + json::quoted(shots.string()) + ";\n";
  // Unlike tests built on LibraryScratch, this one passes no XDG_CONFIG_HOME, so the program finds
  // no settings and starts with the welcome dialog.
  WindowSession session(constants + kPageDriving + kScript, {{"PATH", pelk::testing::standin_path()},
                                              {"STANDIN_DIR", record.string()},
                                              {"STANDIN_GDBUS_EXIT", "0"},
                                              {"PELK_NPM_PIDS", npm_pids.string()}});
  // The settings file under the session's own root; it must stay absent until the chosen folder is
  // used.
  fs::path settings_file = fs::path(session.root()) / "home/.config/com.tovrik.pelkbuilder/settings.json";

  Value welcome = session.report("welcome");
  EXPECT_EQ(text_of(welcome.find("title")), "Welcome to Pelk Builder");
  EXPECT_NE(text_of(welcome.find("text")).find("Where should Pelk Builder save your projects and builds?"),
            std::string::npos);
  // The typed folder and the picker alone must not save anything.
  EXPECT_FALSE(fs::exists(settings_file)) << "settings written before a folder was chosen";

  // kScript sends no report named "dialog"; this one describes the folder picker that the Browse
  // press opened, which test:answer_dialog had told to accept.
  Value picker = session.report("dialog");
  EXPECT_EQ(text_of(picker.find("kind")), "folder");
  EXPECT_EQ(text_of(picker.find("title")), "Choose where Pelk Builder saves your builds");
  EXPECT_EQ(text_of(picker.find("folder")), library.string());

  // The page typed LIBRARY with a trailing "/" but waited for the field to read LIBRARY itself, so
  // this checks that the picked folder replaced what was typed.
  Value chosen = session.report("library");
  EXPECT_EQ(text_of(chosen.find("field")), library.string());
  // The settings may be written only after "Use this folder" is answered, so the test waits for
  // the file rather than reading it at once.
  ASSERT_TRUE(wait_until([&] { return fs::exists(settings_file); }));
  auto settings = json::parse(read_text(settings_file));
  ASSERT_TRUE(settings) << read_text(settings_file);
  const Value* setup_done = settings->find("setupDone");
  // setupDone must be a real JSON true; a string or a number fails.
  EXPECT_TRUE(setup_done && setup_done->is_bool() && setup_done->as_bool()) << read_text(settings_file);
  EXPECT_EQ(text_of(settings->find("libraryRoot")), library.string());

  Value running = session.report("running");
  std::string id = text_of(running.find("id"));
  EXPECT_EQ(text_of(running.find("stage")), "npm install...");
  EXPECT_EQ(text_of(running.find("rowStatus")), "npm install");
  EXPECT_EQ(text_of(running.find("caption")), "live · " + id);
  EXPECT_NE(text_of(running.find("pct")).find('%'), std::string::npos);
  EXPECT_NE(text_of(running.find("log")).find("added 3 packages"), std::string::npos);
  EXPECT_EQ(text_of(running.find("log")).find("Compiling"), std::string::npos);  // held at the install

  // Let the stand-in npm's install go on: end the child it waits for.
  Value paused = session.report("paused");
  // The page sends this after its running screenshot, so the picture shows the held state before
  // the child is ended.
  EXPECT_TRUE(paused.is_bool());
  ASSERT_TRUE(wait_until([&] { return fs::exists(npm_pids); })) << "npm install never waited";
  npm_hold.release();
  // Still false when the file names no positive child pid; the file's text is printed to show why.
  ASSERT_TRUE(npm_hold.released) << read_text(npm_pids);

  Value finished = session.report("finished");
  EXPECT_EQ(text_of(finished.find("banner")), "build complete");
  EXPECT_EQ(text_of(finished.find("pct")), "100%");
  EXPECT_EQ(text_of(finished.find("rowStatus")), "success");
  // Compared as compact JSON text, so the order of the three chips and their "▣ " prefix both
  // count.
  EXPECT_EQ(json::write_compact(*finished.find("chips")),
            R"(["▣ app.exe","▣ App_1.0.0_x64-setup.exe","▣ App_1.0.0_x64_en-US.msi"])");
  Value saved = session.report("savedLog");
  EXPECT_EQ(text_of(saved.find("caption")), "build " + id);
  std::string saved_log = text_of(saved.find("log"));
  EXPECT_NE(saved_log.find("Compiling crate0 v0.1.0"), std::string::npos) << saved_log;
  EXPECT_NE(saved_log.find("===== BUILD OK ====="), std::string::npos) << saved_log;
  // A build lives in library/<project>/<id>, with the id the page read from the running drop zone.
  fs::path build = library / "Pelk Decoder" / id;
  EXPECT_TRUE(fs::exists(build / "output/app.exe"));
  // The dropped zip is kept in the build under its own file name.
  EXPECT_TRUE(fs::exists(build / "source/pelk-decoder.zip"));

  Value copied = session.report("copied");
  EXPECT_EQ(text_of(copied.find("toast")), "Copied 3 files. Paste in Explorer, an upload box, or into another build");
  Value expected_files = Value::array();
  for (const char* name : {"app.exe", "App_1.0.0_x64-setup.exe", "App_1.0.0_x64_en-US.msi"})
    expected_files.push((build / "output" / name).string());
  Value expected_clipboard = Value::object();
  // The whole clipboard report is compared as compact JSON text, so any field beyond "cut" and
  // "files", or another order of them, fails the comparison.
  expected_clipboard.set("cut", false).set("files", std::move(expected_files));
  const Value* clipboard = copied.find("clipboard");
  ASSERT_TRUE(clipboard);
  EXPECT_EQ(json::write_compact(*clipboard), json::write_compact(expected_clipboard));

  session.report("opened");
  std::string opened_line = "xdg-open\t" + build.string() + "\n";
  // Opening the folder and recording it may come after the report, so the log is polled.
  EXPECT_TRUE(wait_until([&] { return read_text(record / "log").find(opened_line) != std::string::npos; }))
      << read_text(record / "log");

  Value confirm = session.report("confirm");
  EXPECT_EQ(text_of(confirm.find("title")), "Delete build?");
  Value deleted = session.report("deleted");
  // "rows" is a number, so its compact JSON text is "0".
  EXPECT_EQ(json::write_compact(*deleted.find("rows")), "0");
  EXPECT_FALSE(fs::exists(build));
  // Deleting a build removes only its own folder; the project's folder stays.
  EXPECT_TRUE(fs::exists(library / "Pelk Decoder"));
  // The session must end before the screenshots are counted, so that every picture the script took
  // is on disk.
  EXPECT_EQ(session.wait_exit(), 0);

  // Each step's picture shows the page, not a blank or unpainted window.
  int pictures = 0;
  // For each screenshot, its top-left 1280 x 800 is cropped and "%k" counts the distinct colours
  // there: a blank or unpainted window has one or two, so the test asks for more than 8.
  for (const auto& entry : fs::directory_iterator(shots)) {
    ProcessOptions colours;
    colours.argv = {"convert", entry.path().string(), "-crop", "1280x800+0+0", "-format", "%k", "info:"};
    std::string count;
    ASSERT_EQ(run_with_timeout(colours, std::chrono::seconds(30), &count), 0) << entry.path();
    EXPECT_GT(std::atoi(count.c_str()), 8) << entry.path();
    ++pictures;
  }
  // The script takes thirteen screenshots, 01 to 13, into a folder made fresh for this test, so
  // any other count means a step was missed or something else was written there.
  EXPECT_EQ(pictures, 13);
}

}  // namespace
}  // namespace pelk::testing
