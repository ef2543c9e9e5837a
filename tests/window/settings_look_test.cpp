// Settings in the dark theme, in the real window. The engine draws a select and a check
// box as native light boxes whatever the page's colours; the page draws its own, so the
// choice lists, closed and open, and the check boxes keep the dark theme's dark grounds.
// The screenshot goes to a folder the test prints.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// A grey-level summary of a part of a screenshot, 0 to 1: its mean and its brightest pixel.
struct Brightness {
  double mean = -1;
  double brightest = -1;
};

// rect: [left, top, width, height] in the window, which sits at the screen's top left.
Brightness brightness_of(const fs::path& shot, const Value* rect) {
  Brightness out;
  if (!rect || !rect->is_array() || rect->as_array().size() != 4) return out;
  long long box[4];
  for (int i = 0; i < 4; ++i) box[i] = static_cast<long long>(rect->as_array()[i].as_double());
  // Two pixels in from every edge: the border is not the ground.
  std::string geometry = std::to_string(box[2] - 4) + "x" + std::to_string(box[3] - 4) + "+" +
                         std::to_string(box[0] + 2) + "+" + std::to_string(box[1] + 2);
  ProcessOptions measure;
  measure.argv = {"convert", shot.string(), "-crop", geometry, "+repage", "-colorspace", "Gray", "-format",
                  "%[fx:mean] %[fx:maxima]", "info:"};
  std::string text;
  if (run_with_timeout(measure, std::chrono::seconds(30), &text) != 0) return out;
  std::istringstream(text) >> out.mean >> out.brightest;
  return out;
}

constexpr const char* kScript = R"JS(
const rect = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; };
press(await waitFor("button", "Use this folder"));
await gone("[role=dialog]");
press(await waitFor(".theme-switch button", "dark"));
press(await waitFor("button", "Settings"));
const field = await until("the image type", () => [...document.querySelectorAll("[role=dialog] label")]
  .find((l) => l.textContent.startsWith("Image type"))?.querySelector("select"));
press(field);
const list = await waitFor(".choice-list");
await shot("settings-dark");
const boxes = [...document.querySelectorAll("[role=dialog] .check input")];
await T.report("settings", { theme: document.documentElement.dataset.theme, field: rect(field), list: rect(list),
                             choices: [...list.children].map((c) => c.textContent),
                             checked: rect(boxes.find((b) => b.checked)), unchecked: rect(boxes.find((b) => !b.checked)) });
await T.quit();
)JS";

TEST(Screenshot, SettingsInTheDarkThemeKeepItsChoiceListsDark) {
  fs::path shots = fresh_shots_folder("window-settings-dark");
  WindowSession session("const SHOTS = " + json::quoted(shots.string()) + ";\n" + kPageDriving + kScript);
  Value shown = session.report("settings");
  EXPECT_EQ(text_of(shown.find("theme")), "dark");
  EXPECT_EQ(json::write_compact(shown.find("choices") ? *shown.find("choices") : Value()),
            R"x(["32-bit (every Pi)","64-bit (Pi 3/4/5)"])x");
  fs::path shot = shots / "settings-dark.png";
  ASSERT_TRUE(fs::exists(shot));
  for (const char* part : {"field", "list"}) {
    Brightness b = brightness_of(shot, shown.find(part));
    EXPECT_GE(b.mean, 0) << part << " not measured in " << shot;
    EXPECT_LT(b.mean, 0.3) << "the " << part << " has a light ground in " << shot;
    EXPECT_GT(b.brightest, 0.6) << "the " << part << " shows no light text in " << shot;
  }
  // The engine drew an unchecked box as a small white square; the page's box is the
  // theme's dark ground, and a checked one its tint with a light tick.
  for (const char* box : {"checked", "unchecked"}) {
    const Value* rect = shown.find(box);
    ASSERT_TRUE(rect && rect->is_array() && rect->as_array().size() == 4) << box;
    EXPECT_EQ(rect->as_array()[2].as_double(), 14) << "the " << box << " box's width";
  }
  Brightness unchecked = brightness_of(shot, shown.find("unchecked"));
  EXPECT_GE(unchecked.mean, 0) << "the unchecked box not measured in " << shot;
  EXPECT_LT(unchecked.brightest, 0.3) << "the unchecked box has a light ground in " << shot;
  Brightness checked = brightness_of(shot, shown.find("checked"));
  EXPECT_GT(checked.brightest, 0.8) << "the checked box shows no tick in " << shot;
  EXPECT_LT(checked.mean, 0.7) << "the checked box is light all over in " << shot;
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
