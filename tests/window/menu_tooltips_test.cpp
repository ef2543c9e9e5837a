// Tooltips and menus in the real window, with the X server's own pointer: resting on an
// output chip shows its tooltip; a right-click on the chip straight after arriving on it, or a
// press of a project's options button, opens a menu that no tooltip covers, neither one the
// page draws nor one the web view draws in a window of its own; and none shows while a menu
// is open. In each theme. Screenshots go to a folder the test prints.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

constexpr const char* kProject = "Pelk Decoder";

// Runs xdotool with these arguments on the test's display; false when it failed.
bool xdotool(std::vector<std::string> args) {
  ProcessOptions run;
  run.argv = {"xdotool"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  return run_with_timeout(run, std::chrono::seconds(20)) == 0;
}

// The program's window as xdotool names it, or "" when it cannot be found.
std::string program_window() {
  ProcessOptions search;
  search.argv = {"xdotool", "search", "--onlyvisible", "--name", "^Pelk Builder$"};
  std::string window;
  if (run_with_timeout(search, std::chrono::seconds(20), &window) != 0) return "";
  return window.substr(0, window.find('\n'));
}

// The windows of their own that tooltips of the web view are: shown, and placed by the
// program itself rather than by a window manager.
std::string native_tooltips() {
  ProcessOptions list;
  list.argv = {"bash", "-c",
               "for w in $(xdotool search --onlyvisible --name ''); do "
               "xwininfo -id \"$w\" | grep -q 'Override Redirect State: yes' && "
               "xwininfo -id \"$w\" | grep -E 'Window id|Width|Height' | tr -s ' \\n' ' '; done; true"};
  std::string out;
  if (run_with_timeout(list, std::chrono::seconds(20), &out) != 0) return "<not listed>";
  return out;
}

constexpr const char* kScript = R"JS(
const centreOf = (el) => { const { x, y } = centre(el); return [Math.round(x), Math.round(y)]; };
// Where the pointer goes, and a place without a tooltip to come from, once neither moves.
const target = async (el) => {
  const brand = await waitFor(".brand");
  return steady("the pointer's places", () => ({ at: centreOf(el), away: centreOf(brand) }));
};
const state = () => ({
  titles: document.querySelectorAll("[title]").length,
  tip: document.querySelector(".tip")?.textContent ?? null,
  menu: [...document.querySelectorAll(".ctx .ctx-item")].slice(0, 2).map((i) => i.textContent),
});
const pointerMoved = () => new Promise((resolve) => window.addEventListener("mousemove", resolve, { once: true }));
// With the menu open, the pointer moves onto another element that has a tooltip.
const menuHeld = async (name) => {
  const copy = await waitFor(".panel-h .btn", "Copy");
  const moved = pointerMoved();
  await T.report(name, { ...state(), copy: await target(copy) });
  await moved;
  await T.sleep(1300);
  await T.report(name + " held", { ...state(), under: document.elementFromPoint(...centreOf(copy))?.textContent });
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  await gone(".ctx");
};

await waitFor(".build .chip-exe");
for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  await T.report("chip " + theme, await target(await waitFor(".build .chip-exe")));
  await until("the chip's tooltip", () => document.querySelector(".tip"));
  await shot("chip-tooltip-" + theme);
  await T.report("tooltip " + theme, state());
  await waitFor(".ctx");
  await T.sleep(1300);
  await shot("chip-menu-" + theme);
  await menuHeld("chip menu " + theme);
  await T.report("options " + theme, await target(await waitFor(".proj-opts")));
  await waitFor(".ctx");
  await T.sleep(1300);
  await shot("options-menu-" + theme);
  await menuHeld("options menu " + theme);
}
await T.quit();
)JS";

// The page's [x, y] of a target or of the place to come from, in the window's coordinates.
std::vector<std::string> point(const Value& target, const char* which) {
  const Value* at = target.find(which);
  if (!at || !at->is_array() || at->as_array().size() != 2) return {"0", "0"};
  return {std::to_string(static_cast<long long>(at->as_array()[0].as_double())),
          std::to_string(static_cast<long long>(at->as_array()[1].as_double()))};
}

// From a place without a tooltip onto the target, as a hand arrives, then the button (if any)
// at once. Before a press the pointer rests away for a second: a tooltip shown just before
// would make the desktop show the next one at once, which is not the case to look at.
bool arrive(const std::string& window, const Value& target, const char* button = nullptr) {
  std::vector<std::string> args = {"mousemove", "--window", window};
  for (const auto& v : point(target, "away")) args.push_back(v);
  if (button) args.insert(args.end(), {"sleep", "1"});
  args.insert(args.end(), {"mousemove", "--window", window});
  for (const auto& v : point(target, "at")) args.push_back(v);
  if (button) args.insert(args.end(), {"click", button});
  return xdotool(args);
}

// A field of a report as JSON text, so a missing one fails a comparison rather than the test.
std::string field(const Value& report, const char* key) {
  const Value* value = report.find(key);
  return value ? json::write_compact(*value) : "<missing>";
}

std::string first_item(const Value& state) {
  const Value* menu = state.find("menu");
  return menu && menu->is_array() && !menu->as_array().empty() ? text_of(&menu->as_array()[0]) : "<no menu>";
}

void expect_menu_without_tooltips(WindowSession& session, const std::string& window, const std::string& name,
                                  const std::string& item, const fs::path& shots) {
  Value open = session.report(name);
  EXPECT_EQ(field(open, "titles"), "0") << name;
  EXPECT_EQ(field(open, "tip"), "null") << name;
  EXPECT_EQ(first_item(open), item) << name;
  EXPECT_EQ(native_tooltips(), "") << name << ": the web view shows a tooltip over the menu, see " << shots;
  // The pointer rests on the log's Copy button, which has a tooltip, while the menu stays open.
  const Value* copy = open.find("copy");
  ASSERT_TRUE(copy) << name;
  EXPECT_TRUE(arrive(window, *copy));
  Value held = session.report(name + " held");
  EXPECT_EQ(text_of(held.find("under")), "Copy") << name;
  EXPECT_EQ(field(held, "tip"), "null") << name << " held";
  EXPECT_EQ(first_item(held), item) << name << ": the menu closed";
  EXPECT_EQ(native_tooltips(), "") << name << ": a tooltip while the menu is open, see " << shots;
}

TEST(MenuTooltips, NoTooltipCoversAMenuOpenedByTheRealPointerInEveryTheme) {
  LibraryScratch scratch("pelk-menu-tooltips");
  write_finished_build(scratch.library,
                       {kProject, "0.0.73", {{"output/Pelk Decoder_0.0.73_x64-setup.exe", "exe"}}});
  fs::path shots = fresh_shots_folder("window-menu-tooltips");
  WindowSession session(driving_script(shots, kScript), scratch.env());
  std::string window;
  for (const char* theme : {"dark", "light", "neon"}) {
    std::string suffix = std::string(" ") + theme;
    Value chip = session.report("chip" + suffix);
    if (window.empty()) window = program_window();
    ASSERT_FALSE(window.empty()) << "xdotool is missing";
    ASSERT_TRUE(arrive(window, chip));
    Value tooltip = session.report("tooltip" + suffix);
    EXPECT_EQ(text_of(tooltip.find("tip")),
              "output/Pelk Decoder_0.0.73_x64-setup.exe  (click to show, right-click for more)")
        << theme;
    EXPECT_EQ(field(tooltip, "titles"), "0") << theme;
    // Away and back, and the right-click before the tooltip is due: the web view used to
    // show the title it had found on arriving, half a second after the menu opened.
    ASSERT_TRUE(arrive(window, chip, "3"));
    expect_menu_without_tooltips(session, window, "chip menu" + suffix, "Open", shots);
    ASSERT_TRUE(arrive(window, session.report("options" + suffix), "1"));
    expect_menu_without_tooltips(session, window, "options menu" + suffix, "Rename", shots);
  }
  EXPECT_EQ(session.wait_exit(), 0);
}


// A disabled button keeps its tooltip (the delete button of a running build says why it is
// off): the pointer's moves over it still reach the page.
constexpr const char* kDisabledScript = R"JS(
await waitFor(".build .chip-exe");
const host = (await waitFor(".panel-h .btn", "Copy")).parentElement;
const off = document.createElement("button");
off.className = "btn btn-sm";
off.disabled = true;
off.textContent = "Off";
off.setAttribute("data-tip", "A disabled button's tip");
host.appendChild(off);
const centreOf = (el) => { const { x, y } = centre(el); return [Math.round(x), Math.round(y)]; };
await T.report("off", { at: centreOf(off), away: centreOf(await waitFor(".brand")) });
await until("the disabled button's tooltip", () => document.querySelector(".tip"), 8000).catch(() => {});
await T.report("off tip", { tip: document.querySelector(".tip")?.textContent ?? null });
await T.quit();
)JS";

TEST(MenuTooltips, ADisabledButtonShowsItsTooltip) {
  LibraryScratch scratch("pelk-disabled-tip");
  write_finished_build(scratch.library,
                       {kProject, "0.0.73", {{"output/Pelk Decoder_0.0.73_x64-setup.exe", "exe"}}});
  fs::path shots = fresh_shots_folder("window-disabled-tip");
  WindowSession session(driving_script(shots, kDisabledScript), scratch.env());
  Value off = session.report("off");
  std::string window = program_window();
  ASSERT_FALSE(window.empty()) << "xdotool is missing";
  ASSERT_TRUE(arrive(window, off));
  Value tip = session.report("off tip");
  EXPECT_EQ(text_of(tip.find("tip")), "A disabled button's tip");
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
