#pragma once
// The estimated percentage of one build step, from elapsed time and the tool's output lines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelk::engine {

enum class TrackerKind : std::uint8_t { NpmInstall = 0, TauriBuild = 1, PiGen = 2, ImageMaker = 3, Timed = 4 };

struct ProgressTracker {
  using Clock = std::chrono::steady_clock;

  ProgressTracker(float start, float lo, float hi, float tau, TrackerKind kind,
                  std::optional<std::uint32_t> last_compiles = std::nullopt)
      : last_compiles(last_compiles), last_sent(start), lo(lo), hi(hi), tau(tau), kind(kind) {}

  std::optional<std::uint32_t> last_compiles;
  std::optional<float> percent;
  Clock::time_point started = Clock::now();
  Clock::time_point phase_started = started;
  std::optional<Clock::time_point> first_compile;
  std::optional<Clock::time_point> release_finished;
  std::uint32_t compiles = 0;
  float last_sent;
  float lo, hi, tau;
  TrackerKind kind;
};

// Applies the kind's rules to one output line (ordinary or progress-only).
void track_line(ProgressTracker& tracker, std::string_view line,
                ProgressTracker::Clock::time_point now = ProgressTracker::Clock::now());

// The current estimate; changes nothing.
float estimate_progress(const ProgressTracker& tracker,
                        ProgressTracker::Clock::time_point now = ProgressTracker::Clock::now());

}  // namespace pelk::engine
