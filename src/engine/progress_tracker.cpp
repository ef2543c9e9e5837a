/*
 * Turns a build step's elapsed time and output lines into an estimated percentage. track_line
 * strips leading blanks and \x01 marks, then applies the rules for the tracker's kind: compile
 * counting for npm and Tauri, phase changes for PiGen, and phase changes plus read percentages for
 * ImageMaker. Timed ignores lines. A phase is a band from lo to hi in which an exponential rise
 * with time constant tau, counted from phase_started, approaches hi. estimate_progress only reads
 * these fields, so both calls must use the same steady clock.
 */
#include "engine/progress_tracker.h"

#include <cmath>

namespace pelk::engine {

namespace {

using Clock = ProgressTracker::Clock;

// A span where to comes before from counts as 0.
float seconds_between(Clock::time_point from, Clock::time_point to) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
  if (ns < 0) ns = 0;
  // Whole seconds and the nanosecond remainder are converted separately, so the fraction survives
  // even when the full count is too large for a float to hold exactly.
  return static_cast<float>(ns / 1'000'000'000) + static_cast<float>(ns % 1'000'000'000) / 1e9f;
}

// Rising towards 1 with time constant tau.
float rise(float t, float tau) { return 1.0f - std::exp(-t / tau); }

// A max that ignores a value that is not a number.
float max_number(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// substr clips at the end, so a string shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                        s.front() == '\v' || s.front() == '\f'))
    s.remove_prefix(1);
  return s;
}

// Always restarts the curve's clock, even if the band is unchanged.
void take_phase(ProgressTracker& t, float lo, float hi, float tau, Clock::time_point now) {
  t.lo = lo;
  t.hi = hi;
  t.tau = tau;
  t.phase_started = now;
}

// A phase line only changes the phase when it names another one.
bool enter_phase(ProgressTracker& t, float lo, float hi, float tau, Clock::time_point now) {
  // A phase is identified by lo alone; within each kind's table every lo is distinct. A repeated
  // line therefore keeps phase_started and does not restart the curve.
  if (t.lo == lo) return false;
  take_phase(t, lo, hi, tau, now);
  return true;
}

// The digits right before the first "%" (or the end): "12.5%" reads as 5.
std::optional<float> read_percent(std::string_view l) {
  // Without a "%", find returns npos and the whole line is scanned, so the digits at its end are
  // read. The digits are summed in a double, so a long run of them cannot overflow.
  auto pct = l.find('%');
  std::string_view head = l.substr(0, pct);
  std::size_t start = head.size();
  while (start > 0 && head[start - 1] >= '0' && head[start - 1] <= '9') --start;
  if (start == head.size()) return std::nullopt;
  double value = 0;
  for (char c : head.substr(start)) value = value * 10 + (c - '0');
  return static_cast<float>(value);
}

void track_compiles(ProgressTracker& t, std::string_view l, Clock::time_point now) {
  if (starts_with(l, "Compiling ")) {
    // Every Compiling line counts, repeats included; first_compile keeps only the earliest time.
    ++t.compiles;
    if (!t.first_compile) t.first_compile = now;
  } else if (starts_with(l, "Finished ") && contains(l, "release")) {
    if (!t.release_finished) t.release_finished = now;
  }
}

void track_pigen(ProgressTracker& t, std::string_view l, Clock::time_point now) {
  if (starts_with(l, "== Building")) {
    enter_phase(t, 8, 12, 60, now);
  } else if (starts_with(l, "== Fetching pi-gen")) {
    enter_phase(t, 12, 14, 120, now);
  } else if (contains(l, "Begin /pi-gen/")) {
    // A "Begin" line that names none of these stages leaves the phase as it is; any "stage-..."
    // folder gets the 70 to 90 band.
    if (contains(l, "/pi-gen/stage0"))
      enter_phase(t, 14, 20, 240, now);
    else if (contains(l, "/pi-gen/stage1"))
      enter_phase(t, 20, 30, 400, now);
    else if (contains(l, "/pi-gen/stage2"))
      enter_phase(t, 30, 70, 1500, now);
    else if (contains(l, "/pi-gen/export-image"))
      enter_phase(t, 90, 97, 300, now);
    else if (contains(l, "/pi-gen/stage-"))
      enter_phase(t, 70, 90, 600, now);
  }
}

void track_image_maker(ProgressTracker& t, std::string_view l, Clock::time_point now) {
  auto phase_only = [&](float lo, float hi, float tau) {
    // percent is cleared only on a real phase change, so a repeated header keeps a percentage that
    // was read.
    if (enter_phase(t, lo, hi, tau, now)) t.percent.reset();
  };
  if (starts_with(l, "Downloading Raspberry Pi OS")) {
    phase_only(6, 58, 240);
  } else if (starts_with(l, "download ")) {
    auto p = read_percent(l);
    if (!p) return;
    // A percentage line enters the download band even without its header line. 45% gives 6 + 52 *
    // 0.45 = 29.4, and 250% is capped at 58.
    if (t.lo != 6) take_phase(t, 6, 58, 240, now);
    t.percent = 6 + 52 * std::min(*p / 100.0f, 1.0f);
  } else if (starts_with(l, "already downloaded")) {
    phase_only(58, 60, 10);
  } else if (starts_with(l, "Preparing ")) {
    phase_only(60, 88, 150);
  } else if (starts_with(l, "unzip [") || starts_with(l, "unpack [")) {
    auto p = read_percent(l);
    if (!p) return;
    if (t.lo != 60) take_phase(t, 60, 88, 150, now);
    // 50% gives 60 + 28 * 0.5 = 74.
    t.percent = 60 + 28 * std::min(*p / 100.0f, 1.0f);
  } else if (starts_with(l, "adding ") || starts_with(l, "enabling ")) {
    phase_only(88, 97, 20);
  }
}

float phase_curve(const ProgressTracker& t, Clock::time_point now) {
  // At t = tau the value is lo + (hi - lo) * (1 - 1/e). The cap at hi - 0.3 keeps the band's top
  // for the next phase: with lo 8 and hi 12 the estimate stays at or below 11.7.
  float value = t.lo + (t.hi - t.lo) * rise(seconds_between(t.phase_started, now), t.tau);
  return std::min(value, t.hi - 0.3f);
}

}  // namespace

void track_line(ProgressTracker& tracker, std::string_view line, Clock::time_point now) {
  std::string_view l = skip_blanks(line);
  while (!l.empty() && l.front() == '\x01') l.remove_prefix(1);
  l = skip_blanks(l);
  switch (tracker.kind) {
    case TrackerKind::Timed:
      // Timed steps ignore every line, so their estimate depends only on the time since
      // phase_started.
      return;
    case TrackerKind::NpmInstall:
    case TrackerKind::TauriBuild:
      return track_compiles(tracker, l, now);
    case TrackerKind::PiGen:
      return track_pigen(tracker, l, now);
    case TrackerKind::ImageMaker:
      return track_image_maker(tracker, l, now);
  }
}

float estimate_progress(const ProgressTracker& t, Clock::time_point now) {
  switch (t.kind) {
    case TrackerKind::NpmInstall:
      // This ignores lo, hi and tau. At 30 s the value is 5 + 19.5 * 0.632 = 17.33, and it never
      // reaches 24.5.
      return 5 + 19.5f * rise(seconds_between(t.started, now), 30);
    case TrackerKind::TauriBuild: {
      // The time curve covers 25 to 44.5. Once compiling starts, 45 + 43 * r also applies, and the
      // higher value wins: 100 of 200 last compiles gives 66.5, while the 0.97 cap stops it at
      // 86.71.
      float a = 25 + 19.5f * rise(seconds_between(t.started, now), 25);
      if (t.first_compile) {
        float r;
        if (t.last_compiles && *t.last_compiles != 0)
          r = std::min(static_cast<float>(t.compiles) / static_cast<float>(*t.last_compiles), 0.97f);
        else
          r = 0.95f * rise(seconds_between(*t.first_compile, now), 180);
        a = max_number(a, 45 + 43 * r);
      }
      // A release finish lifts the estimate towards 96, and the final min holds it at 96.5 or
      // below.
      if (t.release_finished) a = max_number(a, 90 + 6 * rise(seconds_between(*t.release_finished, now), 25));
      return std::min(a, 96.5f);
    }
    case TrackerKind::PiGen:
    case TrackerKind::Timed:
      return phase_curve(t, now);
    case TrackerKind::ImageMaker:
      return t.percent ? *t.percent : phase_curve(t, now);
  }
  // Reached only for a kind value outside the enumerators; then the last value sent stands.
  return t.last_sent;
}

}  // namespace pelk::engine
