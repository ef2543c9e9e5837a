// Dialogs in the real window hide what lies behind them, in every theme: Settings, Android
// options, and the tools dialog stacked over Settings. Each dialog is photographed twice, once
// with black and white stripes laid right behind its panel; the panel's pixels must not change.
// The stacked dialogs are also photographed at the minimum window size. Screenshots go to a
// folder the test prints.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// The share of pixels, 0 to 1, whose grey level differs by more than 2 % between two screenshots
// inside rect ([left, top, width, height]) less 8 pixels at every edge, where the border and its
// rounded corners lie. The engine may place a glyph or two a fraction of a pixel apart between
// two paintings; stripes showing through change every other stripe of the panel.
double changed_share(const fs::path& one, const fs::path& other, const Value* rect) {
  if (!rect || !rect->is_array() || rect->as_array().size() != 4) return -1;
  long long box[4];
  for (int i = 0; i < 4; ++i) box[i] = static_cast<long long>(rect->as_array()[i].as_double());
  std::string geometry = std::to_string(box[2] - 16) + "x" + std::to_string(box[3] - 16) + "+" +
                         std::to_string(box[0] + 8) + "+" + std::to_string(box[1] + 8);
  ProcessOptions compare;
  compare.argv = {"convert", one.string(), other.string(), "-crop", geometry, "+repage", "-compose", "difference",
                  "-composite", "-colorspace", "Gray", "-threshold", "2%", "-format", "%[fx:mean]", "info:"};
  std::string text;
  if (run_with_timeout(compare, std::chrono::seconds(30), &text) != 0) return -1;
  double share = -1;
  std::istringstream(text) >> share;
  return share;
}

constexpr const char* kScript = R"JS(
const rect = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; };
const dialog = (title) => waitFor(".panel-h .label", title).then((label) => label.closest("[role=dialog]"));
const panels = {};
// The dialog as it is, then, at the default size, with stripes right behind its panel, inside
// its own backdrop. What lies behind a panel does not depend on the window's size.
const photograph = async (panel, name) => {
  document.activeElement?.blur();
  await shot(name);
  if (innerWidth !== 1280) return;
  const stripes = document.createElement("div");
  stripes.style.cssText = "position:absolute;inset:0;background:repeating-linear-gradient(90deg,#fff 0 6px,#000 6px 12px)";
  panel.parentElement.prepend(stripes);
  await shot(name + "-stripes");
  stripes.remove();
  panels[name] = rect(panel);
};
await waitFor(".build");
await inEveryLook(async (theme, width) => {
  const where = theme + "-" + width;

  press(await waitFor(".topbar .btn", "Settings"));
  const settings = await dialog("Settings");
  await until("the cache line", () => !settings.textContent.includes("Checking..."));
  if (width === 1280) await photograph(settings, "settings-" + where);
  press(await waitFor("[role=dialog] button", "Check for updates"));
  const tools = await dialog("Tools Pelk Builder relies on");
  await until("the check's answer", () => find("[role=dialog] button", "Check again") && !find("[role=dialog] button", "Check again").disabled);
  await photograph(tools, "tools-over-settings-" + where);
  press(await waitFor("button", "Close", tools));
  await gone(".panel-h .label", "Tools Pelk Builder relies on");
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");

  if (width !== 1280) return;
  rightClick(await waitFor(".proj"));
  press(await waitFor("[role=menuitem]", "Android options (APK, AAB, Google Play)..."));
  const android = await dialog("Android options: Pelk Remote");
  await photograph(android, "android-" + where);
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");
});
await T.report("panels", panels);
await T.quit();
)JS";

TEST(DialogOpacity, NothingBehindADialogShowsThroughItsPanelInEveryThemeStackedOrNot) {
  LibraryScratch scratch("pelk-dialog-opacity");
  write_finished_build(scratch.library,
                       {"Pelk Remote", "0.1.0", {{"output/Pelk-Remote-0.1.0-build3.apk", "apk"}}});
  // The tools dialog checks with harmless tools only: every tool it looks for is missing.
  auto env = scratch.env();
  env.emplace_back("PATH", std::string(PELK_STANDINS_DIR) + "/../standin-tools");
  fs::path shots = fresh_shots_folder("window-dialog-opacity");
  WindowSession session(driving_script(shots, kScript), env);
  Value panels = session.report("panels", std::chrono::seconds(280));
  ASSERT_TRUE(panels.is_object());
  for (const char* theme : {"dark", "light", "neon"}) {
    for (const char* dialog : {"settings", "tools-over-settings", "android"}) {
      std::string name = std::string(dialog) + "-" + theme + "-1280";
      double changed = changed_share(shots / (name + ".png"), shots / (name + "-stripes.png"), panels.find(name));
      EXPECT_GE(changed, 0) << name << " not compared in " << shots;
      // A panel 94 % opaque lets 6 % of the stripes through: a third of its pixels or more change.
      EXPECT_LT(changed, 0.002) << "the stripes behind show through the " << name << " panel in " << shots;
    }
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
