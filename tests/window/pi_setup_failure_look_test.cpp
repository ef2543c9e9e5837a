// A Raspberry Pi set-up whose apt run fails, in the real window in every theme: the set-up
// dialog ends saying that the Linux tools could not be installed, with apt's last lines one
// per line (one too long for the dialog broken inside it) and Try again offered. Screenshots go
// to a folder the test prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

constexpr const char* kScript = R"JS(
const dialog = (title) => waitFor(".panel-h .label", title).then((label) => label.closest("[role=dialog]"));
const rect = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.right, r.height]; };
await firstStart(LIBRARY, "Corvane Image");
for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  press(await waitFor(".topbar .btn", "Settings"));
  press(await waitFor("[role=dialog] button", "Check this PC / install what is missing"));
  const setup = await dialog("Raspberry Pi image: set up this PC");
  press(await waitFor("[role=dialog] button", "Install automatically"));
  await waitFor("[role=dialog] div", "Setup did not finish.");
  const message = await until("the set-up's answer", () =>
    [...setup.querySelectorAll("div")].find((d) => shown(d) && d.textContent.startsWith("Installing the Linux tools failed")));
  await shot("pi-setup-apt-failed-" + theme);
  await T.report("failed-" + theme, {
    text: message.textContent,
    box: rect(message),
    dialog: rect(setup),
    lineHeight: parseFloat(getComputedStyle(message).lineHeight),
    buttons: [...setup.querySelectorAll("button")].map((b) => b.textContent),
  });
  press(await waitFor("[role=dialog] button", "Close"));
  await gone("[role=dialog]");
}
await T.quit();
)JS";

TEST(PiSetupFailureLook, ShowsAptsLastLinesInsideTheDialogInEveryTheme) {
  ScratchDir work("pelk-setup-failure-");
  const fs::path library = work.path / "Pelk Library";
  const fs::path linux_bin = work.path / "linux-bin";
  const fs::path answers = work.path / "answers";
  fs::create_directories(linux_bin);
  fs::create_directories(answers);
  // Linux without git, Go, unzip or Docker: the check finds them missing and offers the set-up.
  fs::create_symlink(fs::path(PELK_STANDINS_DIR) / "../standins-linux/id", linux_bin / "id");
  // A PC without internet: apt-get fails, the last of its lines longer than the dialog is wide.
  const std::string long_line = "W: " + std::string(150, 'w');
  std::ofstream(answers / "apt-get") << "100\nErr:1 http://archive.ubuntu.com/ubuntu noble InRelease\n"
                                         "  Temporary failure resolving 'archive.ubuntu.com'\n"
                                      << long_line << "\nE: Unable to locate package qemu-user-static\n";
  const fs::path shots = fresh_shots_folder("window-pi-setup-failure");
  const std::string standins = PELK_STANDINS_DIR;
  WindowSession session("const LIBRARY = " + json::quoted(library.string()) + ";\n" + driving_script(shots, kScript),
                        {{"PATH", standins + ":" + standins + "/../standin-tools"},
                         {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
                         {"PELK_WSL_HOME", (work.path / "home").string()},
                         {"PELK_WSL_PATH", linux_bin.string() + ":" + standins + "/../standin-tools"},
                         {"PELK_WSL_ROOT_LOG", (work.path / "root.log").string()},
                         {"PELK_WSL_ROOT_ANSWERS", answers.string()}});
  for (const char* theme : {"dark", "light", "neon"}) {
    SCOPED_TRACE(theme);
    Value failed = session.report(std::string("failed-") + theme, std::chrono::seconds(120));
    ASSERT_TRUE(failed.is_object());
    EXPECT_EQ(text_of(failed.find("text")),
              "Installing the Linux tools failed (exit code 100). The log above shows why; most often there is no "
              "internet connection. Last lines from apt:\nErr:1 http://archive.ubuntu.com/ubuntu noble InRelease\n"
              "  Temporary failure resolving 'archive.ubuntu.com'\n" +
                  long_line + "\nE: Unable to locate package qemu-user-static");
    const auto& box = failed.find("box")->as_array();
    const auto& dialog = failed.find("dialog")->as_array();
    EXPECT_GE(box[0].as_double(), dialog[0].as_double());
    EXPECT_LE(box[1].as_double(), dialog[1].as_double()) << "the message runs out of the dialog";
    // The sentence, then each of apt's lines on a line of its own (the long one on two).
    EXPECT_GE(box[2].as_double(), 7 * failed.find("lineHeight")->as_double()) << "apt's lines run together";
    EXPECT_EQ(json::write_compact(*failed.find("buttons")), R"(["Try again","Close"])");
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
