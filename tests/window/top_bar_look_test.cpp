// The top bar and the project lines in the real window, in every theme, at the default and
// the minimum window size: "PELK" stays inside its 34 px tile, the library chip keeps a long
// folder on one line, and a project's line that wraps starts no line with its dot.
// Screenshots go to a folder the test prints.
#include <gtest/gtest.h>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

constexpr const char* kScript = R"JS(
const looks = {};
await waitFor(".proj .sub");
await inEveryLook(async (theme, width) => {
  const tile = await waitFor(".logo-tile");
  const text = document.createRange();
  text.selectNodeContents(tile);
  const chip = await waitFor(".library-chip");
  const settings = await waitFor(".topbar .btn", "Settings");
  // The parts of each project's line that begin a line of it.
  const starts = () => [...document.querySelectorAll(".proj .sub")].flatMap((sub) => {
    let top = -Infinity;
    return [...sub.children].filter((part) => {
      const begins = part.getBoundingClientRect().top > top + 1;
      top = part.getBoundingClientRect().top;
      return begins;
    }).map((part) => part.textContent);
  });
  looks[theme + " " + width] = await steady("the top bar and project lines", () => ({
    spill: Math.max(tile.getBoundingClientRect().left - text.getBoundingClientRect().left,
                    text.getBoundingClientRect().right - tile.getBoundingClientRect().right),
    chip: chip.getBoundingClientRect().height,
    button: settings.getBoundingClientRect().height,
    starts: starts(),
  }));
  await shot("top-" + theme + "-" + width);
});
await T.report("looks", looks);
await T.quit();
)JS";

TEST(TopBarLook, TheLogoChipAndProjectLinesFitInEveryThemeAtTheDefaultAndMinimumSize) {
  LibraryScratch scratch("pelk-top-bar");
  // A library folder with a long path: its chip would need two lines at the minimum size.
  fs::path library = scratch.work.path / "Pelk Builder Library For Every Project Of The Team";
  write_library_settings(scratch.work.path / "config", library);
  for (std::string id : {"0.0.71", "0.0.72"})
    write_finished_build(library, {"Pelk Decoder", id, {{"output/Pelk Decoder_" + id + "_x64-setup.exe", "exe"}}});
  fs::path shots = fresh_shots_folder("window-top-bar");
  WindowSession session(driving_script(shots, kScript), scratch.env());
  Value looks = session.report("looks");
  ASSERT_TRUE(looks.is_object());
  for (const char* theme : {"dark", "light", "neon"}) {
    for (const char* size : {"1280", "980"}) {
      std::string where = std::string(theme) + " " + size;
      const Value* look = looks.find(where);
      ASSERT_TRUE(look && look->is_object()) << where;
      std::string seen = json::write_compact(*look);
      EXPECT_LE(look->find("spill")->as_double(), 0) << where << ": PELK reaches past its tile, " << seen << " in " << shots;
      // One line: as high as the Settings button beside it.
      EXPECT_LE(look->find("chip")->as_double(), look->find("button")->as_double() + 1)
          << where << ": the library chip wraps, " << seen << " in " << shots;
      const Value* starts = look->find("starts");
      ASSERT_TRUE(starts && starts->is_array() && !starts->as_array().empty()) << where;
      for (const Value& start : starts->as_array())
        EXPECT_NE(start.as_string().rfind("·", 0), 0u) << where << ": a project's line starts with its dot, " << seen;
    }
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
