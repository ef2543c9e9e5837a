// The page's Raspberry Pi set-up and Android options dialogs in the real window, with the real
// core on a PC without WSL: a dropped pi-gen zip opens the set-up dialog with what is missing
// and files nothing, and the set-up from Settings ends saying it could not start; a project's
// Android options are read, saved and read again; the Android guide is written to a text file
// and opened; Settings' "Check for updates" lists the tools this PC has and installs Node.js
// through the winget stand-in. Each dialog is photographed in every theme.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "engine/engine_test_support.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// A scratch folder for one flow: the library, the stand-ins' record, and a bin folder that holds
// only the named stand-ins, ahead of the harmless tools on the program's PATH.
struct FlowFolders {
  FlowFolders(const std::string& prefix, std::initializer_list<const char*> standins) : work(prefix) {
    for (const fs::path& folder : {library, record, bin}) fs::create_directories(folder);
    for (const char* tool : standins) fs::create_symlink(fs::path(PELK_STANDINS_DIR) / tool, bin / tool);
  }
  WindowSession::Env env() const {
    return {{"PATH", bin.string() + ":" + PELK_STANDINS_DIR + "/../standin-tools"}, {"STANDIN_DIR", record.string()}};
  }
  // work is declared before the three paths, so it is constructed first and work.path is ready
  // when they are initialised. Moving it below them would build those paths from an unconstructed
  // member.
  ScratchDir work;
  fs::path library = work.path / "Pelk Library";
  fs::path record = work.path / "record";
  fs::path bin = work.path / "bin";
};

// The steps, in the page (with the helpers of page_driving.h).
constexpr const char* kScript = R"JS(
const dialog = (title) => waitFor(".panel-h .label", title).then((label) => label.closest("[role=dialog]"));
const box = (dlg, caption) => [...dlg.querySelectorAll("label")].find((l) => l.textContent.startsWith(caption)).querySelector("input");
const androidState = (dlg) => ({
  apk: box(dlg, "Build APK").checked,
  aab: box(dlg, "Build AAB").checked,
  send: box(dlg, "Send the AAB").checked,
  lists: [...dlg.querySelectorAll("select")].map((s) => s.value),
  bold: [...dlg.querySelectorAll("b")].map((b) => b.textContent),
});
const openAndroid = async () => {
  rightClick(await waitFor(".proj", undefined));
  press(await waitFor("[role=menuitem]", "Android options (APK, AAB, Google Play)..."));
  return dialog("Android options: Corvane Image");
};
const openSettings = async () => {
  press(await waitFor(".topbar .btn", "Settings"));
  return dialog("Settings");
};

// A library and a project, through the first start.
await firstStart(LIBRARY, "Corvane Image");

for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);

  // A pi-gen zip dropped on this PC, which has no WSL.
  await dropAt(await waitFor("[data-drop=newbuild]"), "drop", [ZIP]);
  const setup = await dialog("Raspberry Pi image: set up this PC");
  await T.report("setup-" + theme, {
    lines: [...setup.querySelectorAll(".outcard > div")].map((l) => l.lastElementChild.textContent),
    lead: (await waitFor(".panel-b > div", undefined, setup)).textContent,
    focused: document.activeElement.textContent,
    buttons: [...setup.querySelectorAll("button")].map((b) => b.textContent),
  });
  await shot("pi-setup-" + theme);
  press(await waitFor("[role=dialog] button", "Not now"));
  await gone("[role=dialog]");

  const android = await openAndroid();
  if (theme === "dark") {
    await T.report("android-read", androidState(android));
    press(box(android, "Send the AAB"));
    await until("the lists switched on", () => !android.querySelector("select").disabled);
    choose(android.querySelectorAll("select")[0], "beta");
    await shot("android-" + theme + "-edited");
    press(await waitFor("[role=dialog] button", "Save"));
    await waitFor(".toast", "Android options saved");
    await gone("[role=dialog]");
    await T.report("android-reread", androidState(await openAndroid()));
  }
  await shot("android-" + theme);
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");

  // From Settings: the check of this PC opens the same dialog, not as a drop.
  await openSettings();
  press(await waitFor("[role=dialog] button", "Check this PC / install what is missing"));
  const checked = await dialog("Raspberry Pi image: set up this PC");
  await T.report("check-" + theme, { lead: (await waitFor(".panel-b > div", undefined, checked)).textContent });
  await shot("pi-check-" + theme);
  if (theme === "dark") {
    // The set-up cannot start the WSL installer here.
    press(await waitFor("[role=dialog] button", "Install automatically"));
    await waitFor("[role=dialog] div", "Setup did not finish.");
    await until("the set-up's log", () => checked.querySelector("pre.log")?.textContent.includes("Windows will ask for administrator approval"));
    await T.report("install", {
      log: checked.querySelector("pre.log").textContent,
      message: [...checked.querySelectorAll(".panel-b > div")].at(-2).textContent,
      buttons: [...checked.querySelectorAll("button")].map((b) => b.textContent),
      focused: document.activeElement.textContent,
    });
    await shot("pi-install-" + theme);
    press(await waitFor("[role=dialog] button", "Close"));
  } else {
    press(await waitFor("[role=dialog] button", "Not now"));
  }
  await gone("[role=dialog]");
}

// The Android guide from Settings.
await openSettings();
press(await waitFor("[role=dialog] button", "First-time set-up guide (.txt)"));
await T.report("guide", true);
await T.quit();
)JS";

TEST(DialogFlows, PiSetupFromADropAndAndroidOptionsInEveryTheme) {
  // No WSL on this PC: of the stand-ins, only xdg-open.
  FlowFolders folders("pelk-dialog-flows", {"xdg-open"});
  const fs::path& library = folders.library;
  const fs::path& record = folders.record;
  // The zip lies in the work folder, outside the library, like a download dropped from elsewhere.
  fs::path zip = folders.work.path / "corvane-image-1.4.0.zip";
  // A build.sh and a stage folder in the zip's tree are enough for the drop to be treated as a
  // Raspberry Pi image build, which opens the set-up dialog.
  engine::testing::write_stored_zip(zip, {{"corvane/image/build.sh", "#!/bin/bash\n"},
                                          {"corvane/image/stage-corvane/00-run.sh", "#!/bin/bash\n"}});
  fs::path shots = fresh_shots_folder("window-dialog-flows");

  // json::quoted turns each path into a valid JS string literal. These constants go ahead of the
  // page helpers and the script, so the script can use LIBRARY, ZIP and SHOTS.
  std::string constants = "const LIBRARY = " + json::quoted(library.string()) + ", ZIP = " + json::quoted(zip.string()) +
                          ", SHOTS = " + json::quoted(shots.string()) + ";\n";
  WindowSession session(constants + kPageDriving + kScript, folders.env());

  // Compared as compact JSON, so both the order and the exact wording of the missing lines must
  // match.
  const std::string missing =
      R"(["Linux (Ubuntu-24.04) on WSL, Windows' built-in Linux support","Docker (builds the image) with Pi emulation"])";
  for (const char* theme : {"dark", "light", "neon"}) {
    // Labels every failure below with the theme it happened in.
    SCOPED_TRACE(theme);
    Value setup = session.report(std::string("setup-") + theme);
    ASSERT_TRUE(setup.is_object());
    EXPECT_EQ(json::write_compact(*setup.find("lines")), missing);
    EXPECT_EQ(text_of(setup.find("lead")), "This zip builds a Raspberry Pi image, but this PC is missing some things:");
    EXPECT_EQ(text_of(setup.find("focused")), "Install automatically");
    EXPECT_EQ(json::write_compact(*setup.find("buttons")), R"(["Not now","Install automatically"])");
    // The script edits the Android options only in the dark pass, so these reports exist only
    // then.
    if (std::string(theme) == "dark") {
      Value read = session.report("android-read");
      // Before editing: APK and AAB on, sending off, and the two lists set to internal and draft.
      EXPECT_EQ(json::write_compact(read),
                R"x({"apk":true,"aab":true,"send":false,"lists":["internal","draft"],)x"
                R"x("bold":["no token in Settings (uses the Expo login on this PC)","held by Expo, so it cannot be checked from here.","none yet"]})x");
      // After the script ticked "Send the AAB" and chose beta in the first list, the reread shows
      // beta, the second list still on draft, and send true, so the save went through.
      Value reread = session.report("android-reread");
      EXPECT_EQ(json::write_compact(*reread.find("lists")), R"(["beta","draft"])");
      const Value* send = reread.find("send");
      EXPECT_TRUE(send && send->is_bool() && send->as_bool());
    }
    Value checked = session.report(std::string("check-") + theme);
    // The lead differs from the drop's, which tells the check from Settings apart from a drop.
    EXPECT_EQ(text_of(checked.find("lead")), "To build Raspberry Pi images, this PC is missing some things:");
    if (std::string(theme) == "dark") {
      Value install = session.report("install");
      EXPECT_NE(text_of(install.find("log")).find("Windows will ask for administrator approval"), std::string::npos)
          << text_of(install.find("log"));
      // rfind with position 0 is a prefix test: the message must begin with the declined-approval
      // sentence.
      EXPECT_EQ(text_of(install.find("message")).rfind("Administrator approval was declined", 0), 0u)
          << text_of(install.find("message"));
      EXPECT_EQ(json::write_compact(*install.find("buttons")), R"(["Try again","Close"])");
      // After a failed install, focus rests on Close rather than on Try again.
      EXPECT_EQ(text_of(install.find("focused")), "Close");
    }
  }
  // The drops filed nothing: the project has no build folder.
  for (const auto& entry : fs::directory_iterator(library / "Corvane Image"))
    EXPECT_FALSE(entry.is_directory()) << entry.path();
  // The checks look for the literal text with a space after each colon, so a change in how the
  // file is spaced breaks them even if the values are right.
  std::string options = read_text(library / "Corvane Image" / "android-options.json");
  EXPECT_NE(options.find(R"("submit": true)"), std::string::npos) << options;
  EXPECT_NE(options.find(R"("track": "beta")"), std::string::npos) << options;

  // Waits for the script's last report before looking at the files. Its value is not used.
  session.report("guide");
  fs::path guide = fs::path(session.root()) / "run/pelk-builder-logs/Pelk-Builder-Android-first-time-setup.txt";
  std::string opened = "xdg-open\t" + guide.string() + "\n";
  // Polls the record because the opener may log after the page has already reported.
  EXPECT_TRUE(wait_until([&] { return read_text(record / "log").find(opened) != std::string::npos; })) << read_text(record / "log");
  std::string text = read_text(guide);
  // The guide must begin with a UTF-8 byte-order mark and a title line ending in CRLF.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFPELK BUILDER - ANDROID APPS (EXPO / REACT NATIVE): FIRST-TIME SET-UP\r\n", 0), 0u);
  std::size_t lines = 0;
  // Steps two bytes past each CRLF found, so every line ending is counted once: 87 in all.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 87u);
  // A zero exit means the script reached T.quit without a failed step.
  EXPECT_EQ(session.wait_exit(), 0);
}

// The tools dialog over Settings, with the real check: of the tools, only stand-ins that print a
// version, and no Node.js, so the one update offered is installing it (the winget stand-in
// records it and installs nothing).
constexpr const char* kToolsScript = R"JS(
const dialog = (title) => waitFor(".panel-h .label", title).then((label) => label.closest("[role=dialog]"));
const field = (dlg, caption) => [...dlg.querySelectorAll("label")].find((l) => l.textContent.startsWith(caption)).querySelector("input");
const texts = (dlg, selector) => [...dlg.querySelectorAll(selector)].map((el) => el.textContent);
const escape = () => document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

type(await waitFor("[role=dialog] input.field"), LIBRARY);
press(await waitFor("[role=dialog] button", "Use this folder"));
await gone("[role=dialog]");

for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  press(await waitFor(".topbar .btn", "Settings"));
  const settings = await dialog("Settings");
  type(field(settings, "Linux (WSL) name"), "Debian-" + theme);
  press(await waitFor("[role=dialog] button", "Check for updates"));
  const tools = await dialog("Tools Pelk Builder relies on");
  await until("the check's answer", () => find("[role=dialog] button", "Check again") && !find("[role=dialog] button", "Check again").disabled);
  const update = await waitFor("[role=dialog] button", "Update everything out of date");
  await T.report("tools-" + theme, {
    rows: [...tools.querySelectorAll(".outcard > div")].map((row) => [row.firstElementChild.textContent, row.lastElementChild.textContent]),
    plan: texts(tools, ".panel-b > .dim")[1] ?? null,
    updateEnabled: !update.disabled,
    levels: [tools, settings].map((d) => getComputedStyle(d.closest(".scrim")).zIndex),
    settingsBody: getComputedStyle(await waitFor(".panel-b", undefined, settings)).overflowY,
  });
  await shot("tools-" + theme);
  if (theme === "dark") {
    press(update);
    await waitFor("[role=dialog] div", "Node.js was updated: restart Pelk Builder so it uses the new one.");
    await until("the update's end in the log", () => tools.querySelector("pre.log")?.textContent.includes("Node.js (LTS): done"));
    await T.report("updated", { log: tools.querySelector("pre.log").textContent, results: texts(tools, ".panel-b > div:not(.outcard) > div") });
    await shot("tools-dark-updated");
  }
  escape();
  await gone(".panel-h .label", "Tools Pelk Builder relies on");
  await T.report("settings-" + theme, { shown: !!find(".panel-h .label", "Settings"), distro: field(settings, "Linux (WSL) name").value });
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");
}
await T.quit();
)JS";

TEST(DialogFlows, ToolsDialogOverSettingsChecksAndInstallsNodeInEveryTheme) {
  FlowFolders folders("pelk-tools-dialog", {"cmd", "winget", "npm", "rustc", "rustup", "java", "docker"});
  fs::path shots = fresh_shots_folder("window-tools-dialog");

  // This script drops nothing, so only LIBRARY and SHOTS are defined.
  std::string constants =
      "const LIBRARY = " + json::quoted(folders.library.string()) + ", SHOTS = " + json::quoted(shots.string()) + ";\n";
  WindowSession session(constants + kPageDriving + kToolsScript, folders.env());

  for (const char* theme : {"dark", "light", "neon"}) {
    SCOPED_TRACE(theme);
    Value tools = session.report(std::string("tools-") + theme);
    ASSERT_TRUE(tools.is_object());
    // No web answers here: npm's newest is unknown; rustup's stand-in says stable is current.
    EXPECT_EQ(json::write_compact(*tools.find("rows")),
              R"x([["Node.js (LTS)","Not found"],["npm","Could not check"],["Rust (stable)","Up to date"],)x"
              R"x(["Python","Not found"],["Java","Not changed here"],["Docker","Not changed here"]])x");
    // plan is the second .dim paragraph in the tools dialog body, and it must name Node.js as the
    // only thing the update will run.
    EXPECT_EQ(text_of(tools.find("plan")).rfind("Update will run: Node.js (LTS). Windows may ask", 0), 0u) << text_of(tools.find("plan"));
    const Value* enabled = tools.find("updateEnabled");
    EXPECT_TRUE(enabled && enabled->is_bool() && enabled->as_bool());
    // The z-index of the tools scrim, 90, is above Settings' 50, so the tools dialog stacks on
    // top.
    EXPECT_EQ(json::write_compact(*tools.find("levels")), R"(["90","50"])");
    // Without compositing, a scroll bar of the Settings body would be painted over the tools dialog.
    EXPECT_EQ(text_of(tools.find("settingsBody")), "hidden");
    if (std::string(theme) == "dark") {
      Value updated = session.report("updated");
      // The update log opens with a section header for Node.js and later holds its done line.
      EXPECT_EQ(text_of(updated.find("log")).rfind("===== Node.js (LTS) =====\n", 0), 0u) << text_of(updated.find("log"));
      EXPECT_NE(text_of(updated.find("log")).find("\nNode.js (LTS): done"), std::string::npos) << text_of(updated.find("log"));
      // A single result line with a check mark: Node.js was the only tool updated.
      EXPECT_EQ(json::write_compact(*updated.find("results")), R"x(["✓ Node.js (LTS): Updated"])x");
    }
    // Escape closed the tools dialog only; Settings keeps what was typed.
    Value settings = session.report(std::string("settings-") + theme);
    // Escape closed the tools dialog only: Settings is still shown, and its WSL name field keeps
    // "Debian-" plus the theme typed before the check.
    EXPECT_EQ(json::write_compact(settings), std::string(R"({"shown":true,"distro":"Debian-)") + theme + R"("})");
  }
  // The log is read only after the window has exited, by which point the dark-theme update has
  // already finished.
  EXPECT_EQ(session.wait_exit(), 0);
  std::string log = read_text(folders.record / "log");
  EXPECT_NE(log.find("winget\tinstall\t--id\tOpenJS.NodeJS.LTS\t-e\t--silent\t--accept-source-agreements\t"
                     "--accept-package-agreements\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace pelk::testing
