/*
 * Checks each tracker kind's estimate and line rules. Time points are set from t.started, so the
 * curves give exact numbers for EXPECT_NEAR. Most expected values are the curve formulas worked
 * out at tau or at a very large time, where rise is close to 1.
 */
#include "engine/progress_tracker.h"

#include <gtest/gtest.h>

namespace pelk::engine {
namespace {

using std::chrono::seconds;

TEST(ProgressTracker, NpmInstallCurve) {
  // NpmInstall ignores the 5, 7 and 60 given here. At 30 s the value is 5 + 19.5 * (1 - 1/e),
  // which is 17.33.
  ProgressTracker t(5, 5, 7, 60, TrackerKind::NpmInstall);
  EXPECT_NEAR(estimate_progress(t, t.started + seconds(30)), 17.33f, 0.01f);
  EXPECT_LT(estimate_progress(t, t.started + seconds(100000)), 25.0f);
}

TEST(ProgressTracker, TauriBuildWithLastCompiles) {
  // With 200 last compiles, 100 compiles give a ratio of 0.5, so 45 + 43 * 0.5 = 66.5. After 300
  // the ratio of 1.5 is capped at 0.97, giving 86.71.
  ProgressTracker t(25, 25, 27, 60, TrackerKind::TauriBuild, 200u);
  for (int i = 0; i < 100; ++i) track_line(t, "   Compiling crate v1", t.started);
  EXPECT_EQ(t.compiles, 100u);
  EXPECT_NEAR(estimate_progress(t, t.started), 66.5f, 0.01f);
  for (int i = 0; i < 200; ++i) track_line(t, "Compiling crate v1", t.started);
  EXPECT_NEAR(estimate_progress(t, t.started), 86.71f, 0.01f);
}

TEST(ProgressTracker, TauriBuildWithoutLastCompiles) {
  // An absent count and a count of 0 both fall back to the time curve: 45 + 43 * 0.95 = 85.85.
  for (auto last : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{0u}}) {
    ProgressTracker t(25, 25, 27, 60, TrackerKind::TauriBuild, last);
    track_line(t, "Compiling a", t.started);
    EXPECT_NEAR(estimate_progress(t, t.started + seconds(100000)), 85.85f, 0.01f);
  }
}

TEST(ProgressTracker, TauriBuildAfterReleaseNeverAbove96AndAHalf) {
  ProgressTracker t(25, 25, 27, 60, TrackerKind::TauriBuild);
  track_line(t, "Finished dev profile", t.started);
  EXPECT_FALSE(t.release_finished);
  track_line(t, "Finished release [optimized]", t.started);
  // At 25 s, which equals tau, rise is 1 - 1/e.
  EXPECT_NEAR(estimate_progress(t, t.started + seconds(25)), 90 + 6 * (1 - 1 / 2.718281828f), 0.01f);
  EXPECT_LE(estimate_progress(t, t.started + seconds(100000)), 96.5f);
}

TEST(ProgressTracker, PiGenPhases) {
  ProgressTracker t(7, 7, 9, 60, TrackerKind::PiGen);
  auto start = t.started;
  track_line(t, "== Building the image", start + seconds(5));
  EXPECT_EQ(t.lo, 8);
  // The band is 8 to 12, so the cap is 12 - 0.3 = 11.7.
  EXPECT_LE(estimate_progress(t, start + seconds(100000)), 11.7f + 1e-4f);
  track_line(t, "== Building again", start + seconds(50));
  EXPECT_EQ(t.phase_started, start + seconds(5)) << "a repeated phase line does not restart it";
  struct Case {
    const char* line;
    float lo, hi;
  } cases[] = {
      {"== Fetching pi-gen", 12, 14},
      {"[12:00] Begin /pi-gen/stage0", 14, 20},
      {"Begin /pi-gen/stage1/00-x", 20, 30},
      {"Begin /pi-gen/stage2", 30, 70},
      {"Begin /pi-gen/stage-corvane", 70, 90},
      {"Begin /pi-gen/export-image", 90, 97},
      {"/pi-gen/stage1 without begin", 90, 97},
  };
  // The rows run in order on one tracker. That is why the final line, which has no "Begin", is
  // expected to leave the export-image band from the row before it.
  for (const auto& c : cases) {
    // Uses the default now, so every row restarts the clock; only lo and hi are checked.
    track_line(t, c.line);
    EXPECT_EQ(t.lo, c.lo) << c.line;
    EXPECT_EQ(t.hi, c.hi) << c.line;
  }
}

TEST(ProgressTracker, ImageMakerLines) {
  ProgressTracker t(7, 7, 9, 60, TrackerKind::ImageMaker);
  track_line(t, "download [#####] 45%");
  EXPECT_EQ(t.lo, 6);
  EXPECT_NEAR(estimate_progress(t), 29.4f, 0.001f);
  track_line(t, "download 250%");
  EXPECT_NEAR(estimate_progress(t), 58.0f, 0.001f);
  // Only the digits right before "%" are read, so 12.5% counts as 5, giving 6 + 2.6.
  track_line(t, "download 12.5%");
  EXPECT_NEAR(estimate_progress(t), 6 + 52 * 0.05f, 0.001f);
  // A line without digits keeps the percentage from the line before.
  track_line(t, "download without number");
  EXPECT_NEAR(estimate_progress(t), 6 + 52 * 0.05f, 0.001f);
  // A phase change clears the percentage, so the estimate follows the 58 to 60 curve with tau 10.
  track_line(t, "already downloaded", t.started);
  EXPECT_FALSE(t.percent);
  EXPECT_NEAR(estimate_progress(t, t.started + seconds(10)), 58 + 2 * (1 - 1 / 2.718281828f), 0.01f);
  // The \x01 mark is stripped. Because lo is not 60, the unpack line enters the 60 to 88 band.
  track_line(t, "\x01unpack [##] 50%");
  EXPECT_NEAR(estimate_progress(t), 74.0f, 0.001f);
  track_line(t, "  \x01 adding files");
  EXPECT_EQ(t.lo, 88);
  EXPECT_FALSE(t.percent);
}

TEST(ProgressTracker, LeadingBlanksAndProgressMarkDoNotChangeTheRule) {
  ProgressTracker t(25, 25, 27, 60, TrackerKind::TauriBuild);
  track_line(t, " \x01\x01  Compiling x");
  EXPECT_EQ(t.compiles, 1u);
  // Timed ignores the line, so lo stays 10 and the estimate is capped at 20 - 0.3 = 19.7.
  ProgressTracker timed(0, 10, 20, 5, TrackerKind::Timed);
  track_line(timed, "== Building");
  EXPECT_EQ(timed.lo, 10);
  EXPECT_NEAR(estimate_progress(timed, timed.started + seconds(100000)), 19.7f, 1e-4f);
}

}  // namespace
}  // namespace pelk::engine
