// A build row in the real window, in each theme, at the default and the minimum window size:
// the app name, version and zip name keep a readable width beside the output chips, the date,
// the duration and the buttons, whatever fonts the engine finds, and an output chip always
// shows; the outputs without room are counted after it. Screenshots go to a folder the test
// prints.
#include <gtest/gtest.h>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

constexpr const char* kProject = "Pelk Decoder With A Rather Long Application Name";
// An app name of a usual length, whose zip name has room to show.
constexpr const char* kShortProject = "Pelk Decoder";

// Two projects with a few finished builds, each with three output files.
void write_builds(const fs::path& library) {
  for (const char* project : {kProject, kShortProject})
    for (std::string id : {"0.0.71", "0.0.72", "0.0.73"})
      write_finished_build(library, {project, id,
                                     {{"output/Pelk Decoder_" + id + "_x64-setup.exe", "exe"},
                                      {"output/Pelk Decoder_" + id + "_x64_en-US.msi", "msi"},
                                      {"output/Pelk Decoder_" + id + "_portable.zip", "zip"}}});
}

// Reports, per theme, size and project, the first build header's parts.
constexpr const char* kScript = R"JS(
const widths = {};
const open = async (project) => {
  press(await waitFor(".proj .name", project));
  // The app line is the project's name and the build's number: the short name begins the long one.
  await until(project + "'s builds", () => document.querySelector(".build-h .mid")?.textContent.startsWith(project + " 0.0."));
};
// The first build header's parts.
const look = (header) => {
  const box = (el) => el.getBoundingClientRect();
  const line = box(header.querySelector(".build-sum"));
  const all = [...header.querySelectorAll(".chip-exe")];
  const chips = all.filter((c) => box(c).bottom <= line.bottom + 0.5);
  const mid = header.querySelector(".mid");
  const zip = box(mid.querySelector(".dim"));
  const more = header.querySelector(".chip-more");
  return {
    text: box(mid).width,
    textCut: mid.scrollWidth > mid.clientWidth + 0.5,
    zip: Math.min(box(mid).right, zip.right) - zip.left,
    chips: chips.length,
    firstChip: chips.length ? box(chips[0]).width : 0,
    // The first chip's slot, and whether it stands beside the text rather than under it.
    firstSlot: box(header.querySelector(".chip-slot")).width,
    beside: box(header.querySelector(".chip-slot")).top < box(mid).bottom - 0.5,
    count: more ? more.textContent : "",
    countShown: more ? box(more).bottom <= line.bottom + 0.5 && box(more).right <= line.right + 0.5 : false,
    countTip: more ? more.dataset.tip : "",
    hidden: all.filter((c) => !chips.includes(c)).map((c) => c.textContent.slice(2)),
    spare: box(header).right - box(header.lastElementChild).right,
  };
};
await waitFor(".build .chip-exe");
for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  for (const [width, height] of [[1280, 800], [980, 620]]) {
    await T.invoke("test:resize", { width, height });
    await until("the window at " + width + " x " + height, () => innerWidth === width && innerHeight === height);
    for (const [project, name] of [[PROJECT, ""], [SHORT_PROJECT, "short "]]) {
      await open(project);
      // The page counts the chips without room in the frame after a change.
      widths[name + theme + " " + width] = await steady(project + "'s first row", () => look(document.querySelector(".build-h")));
      document.querySelector(".build-h").scrollIntoView({ block: "nearest" });
      await shot("row-" + name.trim() + (name ? "-" : "") + theme + "-" + width);
    }
  }
}
await T.report("widths", widths);
await T.quit();
)JS";

TEST(RowWidths, TheAppLineKeepsAReadableWidthInEveryThemeAtTheDefaultAndMinimumSize) {
  LibraryScratch scratch("pelk-row-widths");
  write_builds(scratch.library);
  fs::path shots = fresh_shots_folder("window-row-widths");
  std::string names = "const PROJECT = " + json::quoted(kProject) + ", SHORT_PROJECT = " + json::quoted(kShortProject) + ";\n";
  WindowSession session(driving_script(shots, names + kScript), scratch.env());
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
    // Beside the text, the text takes the free room first: where it is cut, the first chip keeps
    // only its 7em (11 px chips).
    if (row.find("beside")->as_bool() && row.find("textCut")->as_bool()) {
      EXPECT_LE(row.find("firstSlot")->as_double(), 77.5) << where << ": " << json::write_compact(row) << " in " << shots;
    }
    // Every output shows: as a chip, or in the count beside the first chip, whose tooltip names
    // the others.
    const Value& hidden = *row.find("hidden");
    std::size_t cut_off = hidden.as_array().size();
    EXPECT_EQ(row.find("chips")->as_double() + static_cast<double>(cut_off), 3) << where << " in " << shots;
    if (cut_off == 0) {
      EXPECT_EQ(text_of(row.find("count")), "") << where;
      continue;
    }
    EXPECT_EQ(text_of(row.find("count")), "+" + std::to_string(cut_off)) << where << " in " << shots;
    EXPECT_TRUE(row.find("countShown")->as_bool()) << where << " in " << shots;
    std::string tip;
    for (const Value& name : hidden.as_array()) tip += (tip.empty() ? "" : ", ") + name.as_string();
    EXPECT_EQ(text_of(row.find("countTip")), "More output files: " + tip + "  (click to list them)") << where;
  }
  // With an app name of a usual length, the zip name gets its share of the line beside the chip at
  // the default size: the separator and about ten characters of the name, whatever the theme's font.
  for (const char* theme : {"dark", "light", "neon"}) {
    const Value* row = widths.find(std::string("short ") + theme + " 1280");
    ASSERT_TRUE(row) << theme;
    EXPECT_GE(row->find("zip")->as_double(), 90) << theme << ": " << json::write_compact(*row) << " in " << shots;
  }
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
