#pragma once
// Following started Expo builds until each has ended: one status question per pending build
// and pass, the progress bar moved by the time waited, a note every five minutes, a pause
// between passes that a cancel cuts short, and a three-hour limit that also ends a question
// in flight.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "android/cloud_build.h"
#include "android/eas_cli.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"

namespace pelk::android {

// Asks eas-cli a status question that is ended (the client stopped, the answer timed_out)
// once seconds_left have passed.
using TimedEasRunner = std::function<Result<EasAnswer>(const std::vector<std::string>& args, double seconds_left)>;

struct WaitingHooks {
  TimedEasRunner run_eas;
  std::function<double()> now_seconds;      // a monotonic clock
  std::function<void()> sleep_one_second;
  std::function<std::optional<std::string>()> poll_setting;  // PELK_POLL_SECS, read anew each pause
};

// The real clock, sleep and setting, with run_eas asking Expo.
WaitingHooks real_waiting_hooks(TimedEasRunner run_eas);

// The pause between passes in seconds: the setting when it is a whole number that fits in 32
// bits (digits with an optional leading '+'), else 30.
std::uint32_t poll_seconds(const std::optional<std::string>& setting);

// Ok once no build is pending; Cancelled when cancel is seen; Failed after three hours, also
// when they run out during a question (each question gets only the time left).
engine::StepOutcome wait_for_expo_builds(std::vector<CloudBuild>& builds, engine::BuildLogger& logger,
                                         const std::atomic<bool>& cancel, const WaitingHooks& hooks);

}  // namespace pelk::android
