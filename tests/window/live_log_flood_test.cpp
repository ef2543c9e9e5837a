// The live log during a flood: a real build whose stand-in npm prints "Compiling" lines without
// a pause, dropped on the window in each theme at the default and the minimum window size. A
// burst of screenshots taken while the lines pour in shows text lines at the bottom of the Log
// panel in every one, never an empty panel. Screenshots go to a folder the test prints.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "engine/engine_test_support.h"
#include "library_fixture.h"
#include "page_driving.h"
#include "support/test_support.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

constexpr int kShotsPerLook = 4;

constexpr const char* kScript = R"JS(
const logPanel = () => [...document.querySelectorAll(".panel")].find((p) => p.querySelector(".label")?.textContent === "Log");
const caption = () => logPanel().querySelector(".panel-h .mid")?.textContent ?? "";
const rect = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; };
const shots = [];
await waitFor(".proj.sel .name", "Pelk Decoder");
for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  for (const [width, height] of [[1280, 800], [980, 620]]) {
    await T.invoke("test:resize", { width, height });
    await until("the window at " + width + " x " + height, () => innerWidth === width && innerHeight === height);
    const finished = new Promise((resolve) => { const off = window.__PELK__.listen("build-finished", (e) => resolve(e)); });
    await dropAt(await waitFor("[data-drop=newbuild]"), "drop", [ZIP]);
    // Thousands of lines in: the log has filled its panel many times over.
    await until("the flood in the log", () => /Compiling crate[0-9]{4,}/.test(logPanel().querySelector("pre.log")?.textContent ?? ""));
    for (let n = 0; n < SHOTS_PER_LOOK; n++) {
      const pre = await until("the log", () => logPanel()?.querySelector("pre.log"));
      // What the page holds now painted: on a loaded machine the window can still show the
      // empty log of the moment the drop was answered, a frame or two behind.
      await frame();
      await frame();
      await T.sleep(150);
      const name = "flood-" + theme + "-" + width + "-" + n;
      await T.invoke("test:screenshot", { path: SHOTS + "/" + name + ".png" });
      shots.push({ name, log: rect(pre), live: caption().startsWith("live"),
                   atEnd: pre.scrollHeight - pre.scrollTop - pre.clientHeight <= 1 });
    }
    press(await waitFor("button", "Cancel build"));
    await finished;
    await gone("button", "Cancel build");
  }
}
await T.report("shots", shots);
await T.quit();
)JS";

// How far apart the darkest and the lightest grey are in a band at the bottom of the log, 0
// to 1: text lines there make it large, an empty panel's flat ground keeps it near 0. log:
// [left, top, width, height] in the window, which sits at the screen's top left.
double bottom_band_contrast(const fs::path& shot, const Value* log) {
  if (!log || !log->is_array() || log->as_array().size() != 4) return -1;
  long long box[4];
  for (int i = 0; i < 4; ++i) box[i] = static_cast<long long>(log->as_array()[i].as_double());
  // The three lines above the bottom padding, clear of the scroll bar.
  std::string band = std::to_string(box[2] - 30) + "x50+" + std::to_string(box[0] + 10) + "+" +
                     std::to_string(box[1] + box[3] - 58);
  ProcessOptions measure;
  measure.argv = {"convert", shot.string(), "-crop", band, "+repage", "-colorspace", "Gray", "-format",
                  "%[fx:maxima-minima]", "info:"};
  std::string text;
  if (run_with_timeout(measure, std::chrono::seconds(30), &text) != 0) return -1;
  double contrast = -1;
  std::istringstream(text) >> contrast;
  return contrast;
}

TEST(LiveLog, ShowsItsNewestLinesInEveryScreenshotOfAFloodInEveryThemeAtBothSizes) {
  LibraryScratch scratch("pelk-live-log");
  fs::create_directories(scratch.library / "Pelk Decoder");
  fs::path zip = scratch.work.path / "pelk-decoder.zip";
  engine::testing::write_stored_zip(zip, {{"app/package.json", R"({"name":"pelk-decoder","version":"0.3.0"})"},
                                          {"app/src-tauri/tauri.conf.json",
                                           R"({"productName":"Pelk Decoder","version":"0.3.0"})"}});
  fs::path shots = fresh_shots_folder("window-live-log");
  std::string constants = "const ZIP = " + json::quoted(zip.string()) +
                          ", SHOTS_PER_LOOK = " + std::to_string(kShotsPerLook) + ";\n";
  auto env = scratch.env();
  env.push_back({"PATH", standin_path()});
  // Far more lines than a look takes: every build is cancelled while it still prints.
  env.push_back({"PELK_NPM_COMPILES", "5000000"});
  WindowSession session(constants + driving_script(shots, kScript), env);
  Value taken = session.report("shots", std::chrono::seconds(280));
  ASSERT_TRUE(taken.is_array()) << json::write_compact(taken);
  EXPECT_EQ(taken.as_array().size(), 6u * kShotsPerLook);
  for (const Value& shot : taken.as_array()) {
    std::string name = text_of(shot.find("name"));
    EXPECT_TRUE(shot.find("live") && shot.find("live")->as_bool()) << name << ": not taken while the build ran";
    EXPECT_TRUE(shot.find("atEnd") && shot.find("atEnd")->as_bool()) << name << ": the log was not at its end";
    double contrast = bottom_band_contrast(shots / (name + ".png"), shot.find("log"));
    EXPECT_GT(contrast, 0.3) << name << ": no text lines at the bottom of the Log panel in " << shots;
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
