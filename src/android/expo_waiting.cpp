#include "android/expo_waiting.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "android/eas_answers.h"
#include "util/decimal.h"

namespace pelk::android {

using engine::StepOutcome;

namespace {

constexpr std::uint32_t kDefaultPollSeconds = 30;
constexpr double kNoteEverySeconds = 300;
constexpr float kGiveUpAfterSeconds = 10800;

StepOutcome gave_up() {
  return StepOutcome::failed(std::string("Expo took longer than 3 hours: check the build on ") + kExpoSite +
                             " (the builds may still finish there)");
}

// Per build, the remark lines last logged about its answers.
using LoggedRemarks = std::vector<std::vector<std::string>>;

// 30 at the start, rising towards 90 with the time waited but never above 88.8: the bar
// stays below the downloads' 90 until the builds end.
float waiting_progress(float t) { return 30.0f + 60.0f * std::min(1.0f - std::exp(-t / 900.0f), 0.98f); }

// A failing answer ended with a non-zero exit code or named no build: what eas-cli said is
// all there is to show.
bool is_failing_answer(const EasAnswer& answer, bool has_value) { return answer.exit_code != 0 || !has_value; }

// What to log about an answer besides its status: that it was cut, and what a failing one
// said.
std::vector<std::string> answer_remarks(const CloudBuild& build, const EasAnswer& answer, bool has_value) {
  std::vector<std::string> remarks;
  if (answer.cut) remarks.emplace_back(kCutAnswerNote);
  if (!is_failing_answer(answer, has_value)) return remarks;
  remarks.push_back("(could not ask Expo about the " + build.kind + " build just now: " +
                    (answer.exit_code != 0 ? "eas-cli ended with exit code " + std::to_string(answer.exit_code)
                                           : std::string("eas-cli's answer named no build")) +
                    ")");
  for (auto& line : refusal_lines(answer.text)) remarks.push_back(std::move(line));
  return remarks;
}

// One question per pending build. Remarks are logged when they differ from the last ones
// logged for the build (a lost network answers the same pass after pass); an answer that
// says the user is not logged in ends the waiting, since no later pass can do better. A
// question gets the time left of the three hours; none left, or used up, ends the waiting.
std::optional<StepOutcome> ask_about_pending(std::vector<CloudBuild>& builds, LoggedRemarks& logged,
                                             engine::BuildLogger& logger, const std::atomic<bool>& cancel,
                                             const WaitingHooks& hooks, double started) {
  for (std::size_t i = 0; i < builds.size(); ++i) {
    CloudBuild& build = builds[i];
    if (is_end_status(build.status)) continue;
    double left = kGiveUpAfterSeconds - (hooks.now_seconds() - started);
    if (left <= 0) return gave_up();
    auto answer = hooks.run_eas({"build:view", build.id, "--json"}, left);
    if (cancel) return StepOutcome::cancelled();
    if (answer && answer->timed_out) return gave_up();
    if (!answer) {
      logger.log_line("(could not ask Expo about the " + build.kind + " build just now: " + answer.error() + ")");
      continue;
    }
    auto value = extract_json_value(answer->text);
    if (auto remarks = answer_remarks(build, *answer, value.has_value()); !remarks.empty() && remarks != logged[i]) {
      for (const auto& line : remarks) logger.log_line(line);
      logged[i] = std::move(remarks);
    }
    if (is_failing_answer(*answer, value.has_value()))
      if (auto advice = not_logged_in_advice(answer->text))
        return StepOutcome::failed("Expo would not answer about the " + build.kind + " build" + *advice);
    if (!value) continue;
    if (auto changed = take_build_view(build, *value)) logger.log_line(build.kind + " build: " + *changed);
  }
  return std::nullopt;
}

}  // namespace

WaitingHooks real_waiting_hooks(TimedEasRunner run_eas) {
  WaitingHooks hooks;
  hooks.run_eas = std::move(run_eas);
  hooks.now_seconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  hooks.sleep_one_second = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  hooks.poll_setting = []() -> std::optional<std::string> {
    const char* value = std::getenv("PELK_POLL_SECS");
    if (!value) return std::nullopt;
    return std::string(value);
  };
  return hooks;
}

std::uint32_t poll_seconds(const std::optional<std::string>& setting) {
  if (!setting) return kDefaultPollSeconds;
  auto seconds = parse_unsigned_decimal(*setting, std::numeric_limits<std::uint32_t>::max());
  return seconds ? static_cast<std::uint32_t>(*seconds) : kDefaultPollSeconds;
}

StepOutcome wait_for_expo_builds(std::vector<CloudBuild>& builds, engine::BuildLogger& logger,
                                 const std::atomic<bool>& cancel, const WaitingHooks& hooks) {
  const double started = hooks.now_seconds();
  double last_note = started;
  LoggedRemarks logged(builds.size());
  while (true) {
    if (cancel) return StepOutcome::cancelled();
    if (auto ended = ask_about_pending(builds, logged, logger, cancel, hooks, started)) return *ended;
    // A cancel that ended a status question ends the waiting too.
    if (cancel) return StepOutcome::cancelled();
    bool pending = false;
    for (const auto& build : builds) pending = pending || !is_end_status(build.status);

    double now = hooks.now_seconds();
    float t = static_cast<float>(now - started);
    logger.sink().progress(waiting_progress(t));
    if (!pending) return StepOutcome::ok();
    if (now - last_note > kNoteEverySeconds) {
      logger.log_line("Still waiting for Expo (" + std::to_string(static_cast<long long>(std::floor(t / 60.0f))) +
                      " minutes so far)...");
      last_note = now;
    }
    if (t > kGiveUpAfterSeconds) return gave_up();
    for (std::uint32_t s = poll_seconds(hooks.poll_setting()); s > 0; --s) {
      if (cancel) return StepOutcome::cancelled();
      hooks.sleep_one_second();
    }
  }
}

}  // namespace pelk::android
