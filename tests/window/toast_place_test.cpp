// Toasts in the real window cover no control that can be pressed, in every theme and at the
// default and the minimum window size: an error toast after a refused Save lies beside the
// Settings dialog, and with the Log panel hidden, toasts lie clear of its Copy,
// .txt and Show. Screenshots go to a folder the test prints.
#include <gtest/gtest.h>

#include <chrono>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Runs once per look that inEveryLook hands it, as a theme and a width. A Save with the library
// path "/proc/version/library" is expected to raise an error toast while Settings is open. Then
// the Log panel is hidden and Copy is pressed for a second toast. Each time it records how many
// toasts are up and what they cover. pressable hides the toast stack while it calls
// elementFromPoint, so a toast never counts as the thing on top of a control. covered waits 600 ms
// first so the toasts have reached their place.
constexpr const char* kScript = R"JS(
const dialog = (title) => waitFor(".panel-h .label", title).then((label) => label.closest("[role=dialog]"));
const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
// The controls a person could press now, and an open dialog: shown, enabled and on top at their centre.
const pressable = () => {
  const stack = document.querySelector(".toasts");
  stack.style.visibility = "hidden";
  const found = [...document.querySelectorAll("button, input, select, textarea, [role=button], [role=dialog]")].filter((el) => {
    const r = el.getBoundingClientRect();
    if (el.disabled || r.width === 0 || r.height === 0) return false;
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return top && el.contains(top);
  });
  stack.style.visibility = "";
  return found;
};
// What each toast covers, once the toasts had time to move.
const covered = async () => {
  await T.sleep(600);
  const toasts = [...document.querySelectorAll(".toast")].map((t) => t.getBoundingClientRect());
  return pressable().filter((el) => toasts.some((t) => meets(t, el.getBoundingClientRect())))
    .map((el) => (el.getAttribute("role") === "dialog" ? "the dialog" : el.textContent.trim() || el.tagName));
};
// Presses a control and waits for the toast that answers it: one not there before.
const pressForToast = async (el) => {
  const before = new Set(document.querySelectorAll(".toast"));
  press(el);
  await until("a new toast", () => [...document.querySelectorAll(".toast")].some((t) => !before.has(t)));
};
const seen = {};
await waitFor(".build");
await inEveryLook(async (theme, width) => {
  const where = theme + "-" + width;
  // One look's toasts at a time: they time out within 10 s.
  await gone(".toast");

  press(await waitFor(".topbar .btn", "Settings"));
  const settings = await dialog("Settings");
  type(settings.querySelector("input.field"), "/proc/version/library");
  await pressForToast(await waitFor("[role=dialog] button", "Save"));
  seen["settings-" + where] = { toasts: document.querySelectorAll(".toast").length, covered: await covered() };
  await shot("settings-" + where);
  press(await waitFor("[role=dialog] button", "Cancel"));
  await gone("[role=dialog]");

  press(await until("the log's Hide or Show", () => find(".panel-h .btn", "Hide") ?? find(".panel-h .btn", "Show")));
  await waitFor(".panel-h .btn", "Show");
  await pressForToast(await waitFor(".panel-h .btn", "Copy"));
  seen["log-hidden-" + where] = { toasts: document.querySelectorAll(".toast").length, covered: await covered() };
  await shot("log-hidden-" + where);
  press(await waitFor(".panel-h .btn", "Show"));
  await waitFor(".panel-h .btn", "Hide");
});
await T.report("seen", seen);
await T.quit();
)JS";

TEST(ToastPlace, ToastsCoverNoControlBesideADialogOrOverTheHiddenLogInEveryTheme) {
  // The three finished builds go into the scratch library before the window starts, so the page
  // has project lines and a log panel in every look.
  LibraryScratch scratch("pelk-toast-place");
  for (std::string id : {"0.0.71", "0.0.72", "0.0.73"})
    write_finished_build(scratch.library, {"Pelk Decoder", id, {{"output/Pelk Decoder_" + id + "_x64-setup.exe", "exe"}}});
  fs::path shots = fresh_shots_folder("window-toast-place");
  WindowSession session(driving_script(shots, kScript), scratch.env());
  // Twelve entries are expected: 3 themes × 2 widths × 2 moments. Each look first waits for older
  // toasts to time out, and each check sleeps 600 ms, so the wait is far above report's 60 s
  // default.
  Value seen = session.report("seen", std::chrono::seconds(280));
  ASSERT_TRUE(seen.is_object());
  for (const char* theme : {"dark", "light", "neon"}) {
    for (const char* size : {"1280", "980"}) {
      for (const char* when : {"settings", "log-hidden"}) {
        // Built the same way as the script's keys, e.g. "log-hidden-neon-980". This assumes
        // inEveryLook passes the widths 1280 and 980.
        std::string name = std::string(when) + "-" + theme + "-" + size;
        const Value* look = seen.find(name);
        ASSERT_TRUE(look && look->is_object()) << name << ": " << json::write_compact(seen);
        // Without at least one toast, an empty covered list would pass even though the press
        // showed nothing.
        EXPECT_GE(look->find("toasts")->as_double(), 1) << name;
        // An empty array writes as "[]". Otherwise the message lists the covered controls by their
        // text, their tag, or "the dialog".
        EXPECT_EQ(json::write_compact(*look->find("covered")), "[]") << name << " in " << shots;
      }
    }
  }
  // The script ends with T.quit, so a clean run exits with code 0 before wait_exit's time-out.
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
