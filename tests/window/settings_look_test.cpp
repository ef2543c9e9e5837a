// Settings in the real window. The engine draws a select and a check box as native light
// boxes whatever the page's colours; the page draws its own, so the choice lists, closed
// and open, and the check boxes keep the dark theme's dark grounds. The Android choices
// read whole in the half-width fields of every theme, and a check line that cannot be
// switched looks off as a whole. The How to build field and the token field line up, the token
// field names the whole way to the token page, and the command in a hint keeps the line spacing.
// Screenshots go to a folder the test prints.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>

#include "library_fixture.h"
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
await pickTheme("dark");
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
  WindowSession session(driving_script(shots, kScript));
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


constexpr const char* kAndroidScript = R"JS(
// The width of a text in an element's font, on one line.
const textWidth = (el, text) => {
  const s = getComputedStyle(el);
  const probe = document.body.appendChild(document.createElement("span"));
  probe.style.cssText = "position:fixed;left:0;top:0;visibility:hidden;white-space:pre";
  probe.style.font = s.font;
  probe.style.letterSpacing = s.letterSpacing;
  probe.textContent = text;
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return width;
};
const contentWidth = (el) => { const s = getComputedStyle(el); return el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight); };
const looks = {};
await waitFor(".build");
for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  press(await waitFor("button", "Settings"));
  const how = await until("How to build", () => [...document.querySelectorAll("[role=dialog] label")]
    .find((l) => l.textContent.startsWith("How to build"))?.querySelector("select"));
  const token = await waitFor("[role=dialog] input[type=password]");
  // The dialog's texts are measured below, in their own fonts.
  await document.fonts.ready;
  choose(how, "cloud");
  await frame();
  const oneLine = how.getBoundingClientRect().height;
  choose(how, "local");
  await frame();
  const chosen = how.selectedOptions[0].textContent;
  how.scrollIntoView({ block: "center" });
  await shot("how-to-build-" + theme);
  press(how);
  const list = await waitFor(".choice-list");
  await shot("how-to-build-list-" + theme);
  const item = [...list.children].find((c) => c.textContent === chosen);
  const hint = (await waitFor("[role=dialog] .dim code")).parentElement;
  looks[theme] = {
    chosen,
    field: { text: textWidth(how, chosen), room: contentWidth(how), height: how.getBoundingClientRect().height, oneLine },
    item: { text: item.textContent, overflow: item.scrollWidth - item.clientWidth },
    placeholder: { text: token.placeholder, width: textWidth(token, token.placeholder), room: contentWidth(token) },
    tops: [how.getBoundingClientRect().top, token.getBoundingClientRect().top],
    tokenHint: document.getElementById(token.getAttribute("aria-describedby"))?.textContent,
    hintLines: { height: hint.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(hint).lineHeight) },
  };
  press(how);
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");

  rightClick(await waitFor(".proj"));
  press(await waitFor("[role=menuitem]", "Android options (APK, AAB, Google Play)..."));
  const aab = await until("Build AAB", () => [...document.querySelectorAll("[role=dialog] .check")].find((l) => l.textContent.startsWith("Build AAB")));
  if (aab.querySelector("input").checked) press(aab.querySelector("input"));
  const send = [...document.querySelectorAll("[role=dialog] .check")].find((l) => l.textContent.startsWith("Send the AAB"));
  await until("Send switched off", () => send.querySelector("input").disabled);
  send.scrollIntoView({ block: "center" });
  await shot("android-aab-off-" + theme);
  const seen = (el) => { let o = 1; for (let e = el; e; e = e.parentElement) o *= parseFloat(getComputedStyle(e).opacity); return o; };
  looks[theme].send = { box: seen(send.querySelector("input")), caption: seen(send.querySelector("span")),
                        hint: seen(send.querySelector(".dim")), aabCaption: seen(aab.querySelector("span")) };
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");
}
await T.report("looks", looks);
await T.quit();
)JS";

TEST(Screenshot, AndroidChoicesShowWholeAndAnOffLineLooksOffInEveryTheme) {
  LibraryScratch scratch("pelk-android-looks");
  write_finished_build(scratch.library,
                       {"Pelk Remote", "0.1.0", {{"output/Pelk-Remote-0.1.0-build3.apk", "apk"}}});
  fs::path shots = fresh_shots_folder("window-android-looks");
  WindowSession session(driving_script(shots, kAndroidScript), scratch.env());
  Value looks = session.report("looks", std::chrono::seconds(120));
  for (const char* theme : {"dark", "light", "neon"}) {
    const Value* look = looks.find(theme);
    ASSERT_TRUE(look && look->is_object()) << theme << ": " << json::write_compact(looks);
    std::string seen = json::write_compact(*look);
    EXPECT_EQ(text_of(look->find("chosen")), "On this PC (JDK 17 + Android SDK)") << theme;
    // A choice wider than the field's room goes on in a second line instead of being cut.
    const Value* field = look->find("field");
    if (field->find("text")->as_double() > field->find("room")->as_double()) {
      EXPECT_GE(field->find("height")->as_double(), field->find("oneLine")->as_double() + 8)
          << theme << ": the chosen text is cut in the field, " << seen << " in " << shots;
    }
    EXPECT_LE(look->find("item")->find("overflow")->as_double(), 0) << theme << ": cut in the open list, " << seen;
    const Value* placeholder = look->find("placeholder");
    EXPECT_LE(placeholder->find("width")->as_double(), placeholder->find("room")->as_double())
        << theme << ": the token field's placeholder is cut, " << seen;
    // The whole way to the token page, as the Expo login error gives it.
    EXPECT_EQ(text_of(look->find("tokenHint")), "From expo.dev > Account settings > Access tokens") << theme;
    const Value& tops = *look->find("tops");
    EXPECT_NEAR(tops.as_array()[0].as_double(), tops.as_array()[1].as_double(), 0.5)
        << theme << ": How to build and the token field do not line up, " << seen << " in " << shots;
    // The command in the hint sets no line higher than the others: the hint is no higher than its
    // lines at the text's line height (the engine may round each line down to whole pixels).
    const Value* lines = look->find("hintLines");
    double height = lines->find("height")->as_double(), line = lines->find("lineHeight")->as_double();
    ASSERT_GT(line, 0) << theme << ": " << seen;
    EXPECT_LE(height, std::round(height / line) * line + 1) << theme << ": " << seen << " in " << shots;
    // With Build AAB off, Send's box, caption and hint all look off; Build AAB's own caption does not.
    const Value* send = look->find("send");
    for (const char* part : {"box", "caption", "hint"})
      EXPECT_LE(send->find(part)->as_double(), 0.6) << theme << ": Send's " << part << " looks on, " << seen;
    EXPECT_EQ(send->find("aabCaption")->as_double(), 1) << theme;
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
