#include "page_driving.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pelk::testing {

// Runs in the page: finds elements by their visible text, presses, types and right-clicks
// them with the events a person's input produces, and photographs each step.
const char* const kPageDriving = R"JS(
// A read that throws (a part not drawn yet) counts as not there yet; at the end, the last
// such error is named.
const attempt = (read) => {
  try {
    return { value: read() };
  } catch (e) {
    return { error: e };
  }
};
const until = async (what, test, ms = 30000) => {
  const end = Date.now() + ms;
  for (;;) {
    const { value, error } = attempt(test);
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what + (error ? " (" + error + ")" : ""));
    await T.sleep(25);
  }
};
const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
// Within root (the whole page unless given), a shown element with that text (any without).
const find = (selector, text, root = document) =>
  [...root.querySelectorAll(selector)].find((el) => shown(el) && (text === undefined || el.textContent.trim() === text));
const waitFor = (selector, text, root = document) =>
  until(selector + (text === undefined ? "" : " '" + text + "'"), () => find(selector, text, root));
const gone = (selector, text) => until("no " + selector + (text === undefined ? "" : " '" + text + "'"), () => !find(selector, text));
const centre = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
const mouse = (el, type, button) => {
  const { x, y } = centre(el);
  return el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button, buttons: button === 2 ? 2 : 1 }));
};
const press = (el) => {
  el.scrollIntoView({ block: "nearest" });
  mouse(el, "mousedown", 0);
  el.focus();
  mouse(el, "mouseup", 0);
  mouse(el, "click", 0);
};
const rightClick = (el) => {
  el.scrollIntoView({ block: "nearest" });
  mouse(el, "mousedown", 2);
  mouse(el, "mouseup", 2);
  mouse(el, "contextmenu", 2);
};
const type = (input, text) => {
  input.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
const choose = (select, value) => {
  select.focus();
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, value);
  select.dispatchEvent(new Event("change", { bubbles: true }));
};
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
// Finite animations ended and two frames painted, then a moment for the window to show them.
const shot = async (name) => {
  await document.fonts.ready;
  await until("animations to end", () => document.getAnimations().every((a) =>
    a.playState !== "running" || a.effect.getComputedTiming().endTime === Infinity));
  await frame();
  await frame();
  await T.sleep(150);
  await T.invoke("test:screenshot", { path: SHOTS + "/" + name + ".png" });
};
// The first start: the library in the folder given, then a new project, selected.
const firstStart = async (library, project) => {
  type(await waitFor("[role=dialog] input.field"), library);
  press(await waitFor("[role=dialog] button", "Use this folder"));
  await gone("[role=dialog]");
  press(await waitFor("button", "+ New"));
  type(await waitFor("input[placeholder^='Project name']"), project);
  press(await waitFor("button", "Create"));
  await waitFor(".proj.sel .name", project);
};
// The theme picked with its button; back once it is in force and its fonts have loaded.
const pickTheme = async (theme) => {
  press(await waitFor(".theme-switch button", theme));
  await until("the " + theme + " theme", () => document.documentElement.dataset.theme === theme);
  await frame();
  await document.fonts.ready;
};
// What read() gives once it has given the same (as JSON) in five frames in a row, fonts
// loaded: a layout still moving after a change (a font arriving, a count measured in the
// frame after) is not read half-way.
const steady = async (what, read, ms = 30000) => {
  const end = Date.now() + ms;
  for (let last = null, same = 0; ; ) {
    await frame();
    await document.fonts.ready;
    const { value, error } = attempt(read);
    const now = error ? null : JSON.stringify(value);
    same = now !== null && now === last ? same + 1 : 0;
    if (same >= 4) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what + " to settle" + (error ? " (" + error + ")" : ""));
    last = now;
  }
};
// Runs step(theme, width) in each theme, at the default and at the minimum window size.
const inEveryLook = async (step) => {
  for (const theme of ["dark", "light", "neon"]) {
    await pickTheme(theme);
    for (const [width, height] of [[1280, 800], [980, 620]]) {
      await T.invoke("test:resize", { width, height });
      await until("the window at " + width + " x " + height, () => innerWidth === width && innerHeight === height);
      await step(theme, width);
    }
  }
};
const dropAt = async (el, type, paths) => {
  // The shell takes logical pixels of the web view; the page sees them times the scale.
  const { x, y } = centre(el);
  await T.invoke("test:drop", { type, paths, x: Math.round(x), y: Math.round(y) });
};
)JS";

std::string driving_script(const std::filesystem::path& shots, const std::string& body) {
  return "const SHOTS = " + json::quoted(shots.string()) + ";\n" + kPageDriving + body;
}

std::string text_of(const json::Value* value) { return value && value->is_string() ? value->as_string() : "<missing>"; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path fresh_shots_folder(const std::string& name) {
  std::filesystem::path shots = std::filesystem::current_path() / name;
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  std::printf("screenshots: %s\n", shots.c_str());
  return shots;
}

bool wait_until(const std::function<bool()>& check) {
  for (int i = 0; i < 2400; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return check();
}

ScratchDir::ScratchDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace pelk::testing
