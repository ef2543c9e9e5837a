// A build row in the real window, in each theme, at the default and the minimum window size:
// the app name, version and zip name keep a readable width beside the output chips, the date,
// the duration and the buttons, whatever fonts the engine finds, and an output chip always
// shows. Screenshots go to a folder
// the test prints.
#include <gtest/gtest.h>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

constexpr const char* kProject = "Pelk Decoder With A Rather Long Application Name";

// The library's one project with a few finished builds, each with two output files.
void write_builds(const fs::path& library) {
  for (std::string id : {"0.0.71", "0.0.72", "0.0.73"})
    write_finished_build(library, {kProject, id,
                                   {{"output/Pelk Decoder_" + id + "_x64-setup.exe", "exe"},
                                    {"output/Pelk Decoder_" + id + "_x64_en-US.msi", "msi"}}});
}

constexpr const char* kScript = R"JS(
const widths = {};
await waitFor(".build .chip-exe");
for (const theme of ["dark", "light", "neon"]) {
  press(await waitFor(".theme-switch button", theme));
  for (const [width, height] of [[1280, 800], [980, 620]]) {
    await T.invoke("test:resize", { width, height });
    await until("the window at " + width + " x " + height, () => innerWidth === width && innerHeight === height);
    await frame();
    const header = document.querySelector(".build-h");
    const line = header.querySelector(".build-sum").getBoundingClientRect();
    const chips = [...header.querySelectorAll(".chip-exe")]
      .filter((c) => c.getBoundingClientRect().bottom <= line.bottom + 0.5);
    widths[theme + " " + width] = {
      text: header.querySelector(".mid").getBoundingClientRect().width,
      chips: chips.length,
      firstChip: chips.length ? chips[0].getBoundingClientRect().width : 0,
      spare: header.getBoundingClientRect().right - header.lastElementChild.getBoundingClientRect().right,
    };
    header.scrollIntoView({ block: "nearest" });
    await shot("row-" + theme + "-" + width);
  }
}
await T.report("widths", widths);
await T.quit();
)JS";

TEST(RowWidths, TheAppLineKeepsAReadableWidthInEveryThemeAtTheDefaultAndMinimumSize) {
  LibraryScratch scratch("pelk-row-widths");
  write_builds(scratch.library);
  fs::path shots = fresh_shots_folder("window-row-widths");
  WindowSession session(driving_script(shots, kScript), scratch.env());
  Value widths = session.report("widths");
  for (const char* theme : {"dark", "light", "neon"}) {
    for (const char* size : {"1280", "980"}) {
      std::string where = std::string(theme) + " " + size;
      const Value* row = widths.find(where);
      ASSERT_TRUE(row && row->is_object()) << where;
      // About 160 px: the name and version of a long app name still read.
      EXPECT_GE(row->find("text")->as_double(), 159.5) << where << ": " << json::write_compact(*row) << " in " << shots;
      // The header's last button keeps the header's 10 px padding: nothing pushed out.
      EXPECT_GE(row->find("spare")->as_double(), 9.5) << where << " in " << shots;
    }
  }
  // At every size the first output chip shows, shortened at most to a readable part of its name:
  // beside the text at the default size, under it at the minimum size.
  for (const auto& [where, row] : widths.as_object()) {
    EXPECT_GE(row.find("chips")->as_double(), 1) << where << " in " << shots;
    EXPECT_GE(row.find("firstChip")->as_double(), 60) << where << " in " << shots;
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
