// A build's saved log opened with "View" in the real window shows its very end, the last
// line whole, in each theme at the default and the minimum window size: short logs, one a
// line longer than the panel, one with glyphs from other fonts, and thousands of lines that
// wrap, whose blocks the page lays out only once in view. Screenshots go to a folder the test
// prints.
#include <gtest/gtest.h>

#include "library_fixture.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Every saved build is written under this project, so all four appear in one build list.
constexpr const char* kProject = "Pelk Decoder";

// Makes count numbered lines plus a final "===== BUILD OK =====" line, so the log's last character
// before the newline is always "=". For count 3, lines [0], [1] and [2] are written, and only [0]
// gets the extra text, since n % 3 == 0 holds for n = 0.
std::string log_lines(int count, const std::string& extra_every_third) {
  std::string text;
  for (int n = 0; n < count; ++n) {
    text += "[" + std::to_string(n) + "] compiling module " + std::to_string(n % 97) + " src/m.rs";
    if (n % 3 == 0) text += extra_every_third;
    text += "\n";
  }
  return text + "===== BUILD OK =====\n";
}

// A times of zero or less gives an empty string.
std::string repeated(const std::string& part, int times) {
  std::string out;
  while (times-- > 0) out += part;
  return out;
}

// The four logs cover these cases: 3 lines; 13 lines, one more than the panel shows; 150 lines
// with glyphs from other scripts; and 3001 lines, every third of them wrapping.
void write_builds(const fs::path& library) {
  const std::pair<const char*, std::string> logs[] = {
      {"0.0.81", log_lines(3, "")},
      {"0.0.82", log_lines(12, "")},  // with the last line, one more than the panel shows
      {"0.0.83", log_lines(150, " \u2714 \u4e2d\u6587 \u0628\u0646\u0627\u0621")},
      {"0.0.84", log_lines(3000, repeated(" a long line that wraps in the panel", 9))},
  };
  // Each build also carries an exe, whose chip the script waits for before it starts.
  for (const auto& [id, log] : logs)
    write_finished_build(library, {kProject, id, {{"output/app.exe", "exe"}, {"build.log", log}}});
}

// endOf takes the next-to-last character of the last text node, the final "=" before the trailing
// newline. "left" is the number of pixels still below the view, and is 0 at the end. "whole" is
// false when that character has no box, as in a block not yet laid out, or when its line sticks
// out of the log's box. The loops give 3 themes × 2 sizes × 4 builds = 24 entries, and the
// 3001-line log is viewed first at each size.
constexpr const char* kScript = R"JS(
const logPanel = () => [...document.querySelectorAll(".panel")].find((p) => p.querySelector(".label")?.textContent === "Log");
const rowOf = async (id) => (await waitFor(".build .build-id", id)).closest(".build");
// Where the last character of the log is, against the log's box (a block out of view has no
// boxes for its characters).
const endOf = (pre) => {
  const texts = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  let text = null;
  while (texts.nextNode()) text = texts.currentNode;
  const range = document.createRange();
  range.setStart(text, text.length - 2);
  range.setEnd(text, text.length - 1);
  const rects = range.getClientRects();
  const line = rects[rects.length - 1];
  const box = pre.getBoundingClientRect();
  return { left: Math.round(pre.scrollHeight - pre.scrollTop - pre.clientHeight),
           whole: !!line && line.top >= box.top && line.bottom <= box.bottom, text: range.toString() };
};
const view = async (id) => {
  const row = await rowOf(id);
  if (!row.querySelector(".build-body")) press(row.querySelector(".build-h"));
  const line = await until("the log line of " + id,
    () => [...row.querySelectorAll(".file")].find((f) => f.querySelector(".fname")?.textContent === "build.log"));
  press(await waitFor("button", "View", line));
  await until("the saved log of " + id, () => logPanel().querySelector(".panel-h .mid")?.textContent === "build " + id);
  return logPanel().querySelector("pre.log");
};

const ends = {};
await waitFor(".build .chip-exe");
for (const theme of ["dark", "light", "neon"]) {
  await pickTheme(theme);
  for (const [width, height] of [[1280, 800], [980, 620]]) {
    await T.invoke("test:resize", { width, height });
    await until("the window at " + width + " x " + height, () => innerWidth === width && innerHeight === height);
    for (const id of ["0.0.84", "0.0.81", "0.0.82", "0.0.83"]) {
      const pre = await view(id);
      // Blocks are measured once in view, and the log follows its end meanwhile.
      ends[theme + " " + width + " " + id] = await steady("the end of the log of " + id, () => endOf(pre));
      if (id === "0.0.84") await shot("saved-log-" + theme + "-" + width);
    }
  }
}
await T.report("ends", ends);

// Scrolled up by the user, the log stays where it was put while the blocks in view are measured.
const pre = await view("0.0.84");
pre.scrollTop = Math.round(pre.scrollHeight / 3);
const put = pre.scrollTop;
await T.sleep(600);
await steady("the log's measured blocks", () => pre.scrollHeight);
await T.report("scrolledUp", { put, now: pre.scrollTop });
await T.quit();
)JS";

TEST(SavedLog, ShowsItsEndWithTheLastLineWholeInEveryThemeAtTheDefaultAndMinimumSize) {
  LibraryScratch scratch("pelk-saved-log");
  write_builds(scratch.library);
  fs::path shots = fresh_shots_folder("window-saved-log");
  WindowSession session(driving_script(shots, kScript), scratch.env());
  // 24 views, each waiting for a steady end, need a long timeout.
  Value ends = session.report("ends", std::chrono::seconds(150));
  ASSERT_TRUE(ends.is_object()) << json::write_compact(ends);
  EXPECT_EQ(ends.as_object().size(), 24u);
  for (const auto& [where, end] : ends.as_object()) {
    // One pixel is allowed for the rounding of scroll positions.
    EXPECT_LE(end.find("left")->as_double(), 1) << where << ": not scrolled to its end, " << json::write_compact(end)
                                                << " in " << shots;
    EXPECT_TRUE(end.find("whole")->as_bool()) << where << ": the last line is cut, " << json::write_compact(end);
    // Anything but "=" means the last text node is not the log's end.
    EXPECT_EQ(text_of(end.find("text")), "=") << where;
  }
  Value scrolled = session.report("scrolledUp");
  // Comparing the written forms also covers a key that is missing from the report.
  EXPECT_EQ(json::write_compact(scrolled.find("now") ? *scrolled.find("now") : Value()),
            json::write_compact(scrolled.find("put") ? *scrolled.find("put") : Value()))
      << "the log left the place the user scrolled to";
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
