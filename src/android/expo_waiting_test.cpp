#include "android/expo_waiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/engine_test_support.h"

namespace pelk::android {
namespace {

using engine::testing::RecordingSink;

// A waiting that never ends would hold the test until the kernel stops it: past this many
// questions the fake fails the test and cancels.
constexpr std::size_t kMostQuestions = 200;

// A clock that only moves when the loop sleeps or a status question takes time, and an
// eas-cli that answers from a script per build id (the last answer repeats). "hang" is a
// question that never answers: it ends when the time given to it has passed.
struct FakeExpo {
  double now = 1000;
  int sleeps = 0;
  std::atomic<bool> cancel{false};
  std::optional<std::string> poll = "30";
  double seconds_per_question = 0;
  std::map<std::string, std::vector<std::string>> answers;
  std::map<std::string, std::size_t> asked;
  std::function<void(const std::string& id)> on_question;
  std::vector<std::string> questions;
  std::vector<double> seconds_given;

  WaitingHooks hooks() {
    WaitingHooks h;
    h.now_seconds = [this] { return now; };
    h.sleep_one_second = [this] {
      ++sleeps;
      now += 1;
    };
    h.poll_setting = [this] { return poll; };
    h.run_eas = [this](const std::vector<std::string>& args, double seconds_left) -> Result<EasAnswer> {
      questions.push_back(args.at(0) + " " + args.at(1) + " " + args.at(2));
      seconds_given.push_back(seconds_left);
      if (questions.size() > kMostQuestions) {
        ADD_FAILURE() << "still waiting after " << kMostQuestions << " status questions";
        cancel = true;
      }
      const std::string& id = args.at(1);
      auto& script = answers[id];
      std::size_t n = asked[id]++;
      std::string text = script.empty() ? R"({"status":"in_progress"})" : script[std::min(n, script.size() - 1)];
      if (text == "hang") {
        now += seconds_left;
        EasAnswer ended{128 + 9, ""};
        ended.timed_out = true;
        return ended;
      }
      now += seconds_per_question;
      if (on_question) on_question(id);
      if (text.rfind("fail:", 0) == 0) return fail(text.substr(5));
      // "exit N:" and "cut:" in front give the answer that exit code or mark it cut.
      EasAnswer answer;
      if (text.rfind("cut:", 0) == 0) {
        answer.cut = true;
        text = text.substr(4);
      }
      if (text.rfind("exit ", 0) == 0) {
        std::size_t colon = text.find(':');
        answer.exit_code = std::stoi(text.substr(5, colon - 5));
        text = text.substr(colon + 1);
      }
      answer.text = text;
      return answer;
    };
    return h;
  }
};

std::vector<CloudBuild> two_builds() {
  return {CloudBuild{"APK", "preview", "apk", "apk-build-1"}, CloudBuild{"AAB", "production", "aab", "aab-build-1"}};
}

struct Waiting {
  RecordingSink sink;
  engine::BuildLogger logger{sink};
  FakeExpo expo;
  engine::StepOutcome wait(std::vector<CloudBuild>& builds) {
    return wait_for_expo_builds(builds, logger, expo.cancel, expo.hooks());
  }
};

TEST(ExpoWaiting, StatusChangesAreLoggedOnceAndEndedBuildsAreNotAskedAgain) {
  Waiting w;
  w.expo.answers["apk-build-1"] = {R"({"status":"in_queue"})", R"({"status":"in_progress"})",
                                   R"({"status":"in_progress"})", R"({"status":"finished"})"};
  w.expo.answers["aab-build-1"] = {R"({"status":"errored","buildDetailsPageUrl":"https://expo.dev/b/2"})"};
  auto builds = two_builds();
  EXPECT_TRUE(w.wait(builds).is_ok());
  EXPECT_EQ(w.sink.lines, (std::vector<std::string>{"APK build: IN_QUEUE", "AAB build: ERRORED", "APK build: IN_PROGRESS",
                                                    "APK build: FINISHED"}));
  EXPECT_EQ(w.expo.asked["apk-build-1"], 4u);
  EXPECT_EQ(w.expo.asked["aab-build-1"], 1u);
  EXPECT_EQ(w.expo.questions.front(), "build:view apk-build-1 --json");
  EXPECT_EQ(builds[1].page_link, "https://expo.dev/b/2");
  // A progress value after every pass, also when it did not rise; 30 s pauses between passes.
  ASSERT_EQ(w.sink.progress_values.size(), 4u);
  EXPECT_FLOAT_EQ(w.sink.progress_values[0], 30.0f);
  EXPECT_FLOAT_EQ(w.sink.progress_values[3], 30.0f + 60.0f * (1.0f - std::exp(-90.0f / 900.0f)));
  EXPECT_EQ(w.expo.sleeps, 90);
}

TEST(ExpoWaiting, StillWaitingNotesAndTheProgressCap) {
  Waiting w;
  w.expo.seconds_per_question = 10;  // passes end at 10, 50, 90, ... seconds
  w.expo.answers["apk-build-1"] = std::vector<std::string>(40, R"({"status":"in_progress"})");
  w.expo.answers["apk-build-1"].push_back(R"({"status":"finished"})");
  std::vector<CloudBuild> builds = {two_builds()[0]};
  EXPECT_TRUE(w.wait(builds).is_ok());
  std::vector<std::string> notes;
  for (const auto& line : w.sink.lines)
    if (line.rfind("Still", 0) == 0) notes.push_back(line);
  // The first pass ending more than 300 s after the start (330 s), then more than 300 s after
  // that note (650 s, 970 s, ...).
  EXPECT_EQ(notes, (std::vector<std::string>{"Still waiting for Expo (5 minutes so far)...",
                                             "Still waiting for Expo (10 minutes so far)...",
                                             "Still waiting for Expo (16 minutes so far)...",
                                             "Still waiting for Expo (21 minutes so far)..."}));
  for (float p : w.sink.progress_values) EXPECT_LE(p, 88.8f + 1e-4f);
}

TEST(ExpoWaiting, GivesUpAfterThreeHoursOnlyWhileABuildIsPending) {
  {
    Waiting w;
    w.expo.poll = "600";
    std::vector<CloudBuild> builds = {two_builds()[0]};
    auto outcome = w.wait(builds);
    ASSERT_TRUE(outcome.is_failed());
    EXPECT_EQ(outcome.message,
              "Expo took longer than 3 hours: check the build on https://expo.dev (the builds may still finish there)");
    // Passes at 0, 600, ..., 10200, each question given the time left; at 10800 no time is
    // left to ask.
    EXPECT_EQ(w.expo.asked["apk-build-1"], 18u);
    EXPECT_EQ(w.expo.seconds_given.front(), 10800.0);
    EXPECT_EQ(w.expo.seconds_given.back(), 600.0);
    EXPECT_FLOAT_EQ(w.sink.progress_values.back(), 88.8f);
  }
  {
    Waiting w;
    w.expo.seconds_per_question = 11000;
    w.expo.answers["apk-build-1"] = {R"({"status":"FINISHED"})"};
    std::vector<CloudBuild> builds = {two_builds()[0]};
    EXPECT_TRUE(w.wait(builds).is_ok());
  }
}

// A question that never answers is ended by the three hours, like the waiting between
// questions: no later question is asked, and nothing is logged of the ended client.
TEST(ExpoWaiting, TheThreeHoursEndAQuestionInFlight) {
  Waiting w;
  w.expo.poll = "600";
  w.expo.answers["apk-build-1"] = {R"({"status":"in_queue"})", R"({"status":"in_queue"})", "hang"};
  auto builds = two_builds();
  auto outcome = w.wait(builds);
  ASSERT_TRUE(outcome.is_failed());
  EXPECT_EQ(outcome.message,
            "Expo took longer than 3 hours: check the build on https://expo.dev (the builds may still finish there)");
  // The third pass starts at 1200 s: its first question gets the 9600 s left and uses them.
  EXPECT_EQ(w.expo.questions.size(), 5u);
  EXPECT_EQ(w.expo.seconds_given.back(), 9600.0);
  EXPECT_EQ(w.expo.now, 1000 + 10800.0);
  EXPECT_EQ(w.sink.lines, (std::vector<std::string>{"APK build: IN_QUEUE", "AAB build: IN_PROGRESS",
                                                    "Still waiting for Expo (10 minutes so far)..."}));
}

TEST(ExpoWaiting, CancelIsSeenBeforeTheNextSleepOrAfterAQuestion) {
  {
    Waiting w;
    auto hooks = w.expo.hooks();
    auto sleep = hooks.sleep_one_second;
    hooks.sleep_one_second = [&] {
      sleep();
      if (w.expo.sleeps == 3) w.expo.cancel = true;
    };
    auto builds = two_builds();
    EXPECT_TRUE(wait_for_expo_builds(builds, w.logger, w.expo.cancel, hooks).is_cancelled());
    EXPECT_EQ(w.expo.sleeps, 3);
  }
  {
    // Cancelling ends a status question under way; the other build is not asked about.
    Waiting w;
    w.expo.on_question = [&](const std::string&) { w.expo.cancel = true; };
    auto builds = two_builds();
    EXPECT_TRUE(w.wait(builds).is_cancelled());
    EXPECT_EQ(w.expo.questions.size(), 1u);
    EXPECT_TRUE(w.sink.progress_values.empty());
  }
}

TEST(ExpoWaiting, AQuestionThatCannotBeAskedLeavesTheBuildPending) {
  Waiting w;
  w.expo.poll = "0";
  w.expo.answers["apk-build-1"] = {"fail:Could not start npx (No such file or directory (os error 2)).",
                                   "no JSON in this answer", R"({"status":"canceled"})"};
  std::vector<CloudBuild> builds = {two_builds()[0]};
  EXPECT_TRUE(w.wait(builds).is_ok());
  EXPECT_EQ(w.sink.lines, (std::vector<std::string>{"(could not ask Expo about the APK build just now: Could not start "
                                                    "npx (No such file or directory (os error 2)).)",
                                                    "(could not ask Expo about the APK build just now: eas-cli's answer "
                                                    "named no build)",
                                                    "no JSON in this answer", "APK build: CANCELED"}));
  EXPECT_EQ(w.expo.sleeps, 0);
}

// A failing answer is logged when it differs from the last one logged for that build, so that
// a lost network does not fill the log pass after pass; so is a note that an answer was cut.
TEST(ExpoWaiting, FailingAndCutAnswersAreLoggedWhenTheyChange) {
  Waiting w;
  w.expo.poll = "0";
  const std::string offline = "exit 1:\nError: request to https://api.expo.dev/graphql failed\n  \n";
  w.expo.answers["apk-build-1"] = {offline,
                                   offline,
                                   "exit 1:Error: GraphQL request failed: 503",
                                   offline,
                                   "cut:{\"status\":\"in_progress\"}",
                                   "cut:{\"status\":\"in_progress\"}",
                                   "exit 2:{\"status\":\"finished\"}"};
  w.expo.answers["aab-build-1"] = {offline, R"({"status":"errored"})"};
  auto builds = two_builds();
  EXPECT_TRUE(w.wait(builds).is_ok());
  const std::string apk_down = "(could not ask Expo about the APK build just now: eas-cli ended with exit code 1)";
  const std::string aab_down = "(could not ask Expo about the AAB build just now: eas-cli ended with exit code 1)";
  const std::string offline_line = "Error: request to https://api.expo.dev/graphql failed";
  const std::string cut = "(eas-cli printed more than 8 MiB: only the start of its answer was read)";
  EXPECT_EQ(w.sink.lines,
            (std::vector<std::string>{apk_down, offline_line, aab_down, offline_line, "AAB build: ERRORED", apk_down,
                                      "Error: GraphQL request failed: 503", apk_down, offline_line, cut,
                                      "APK build: IN_PROGRESS",
                                      "(could not ask Expo about the APK build just now: eas-cli ended with exit "
                                      "code 2)",
                                      "{\"status\":\"finished\"}", "APK build: FINISHED"}));
}

// No later pass can help a user who is not logged in: the first such answer ends the waiting
// with the advice for it.
TEST(ExpoWaiting, NotLoggedInEndsTheWaitingAtOnce) {
  Waiting w;
  w.expo.poll = "0";
  w.expo.answers["apk-build-1"] = {"exit 1:Error: You are not logged in. Run `eas login` first."};
  auto builds = two_builds();
  auto outcome = w.wait(builds);
  ASSERT_TRUE(outcome.is_failed());
  EXPECT_EQ(outcome.message,
            "Expo would not answer about the APK build. Expo says you are not logged in: run `npx eas-cli login` once "
            "in a terminal, or paste an Expo access token in Settings (https://expo.dev > Account settings > Access "
            "tokens)");
  EXPECT_EQ(w.sink.lines,
            (std::vector<std::string>{"(could not ask Expo about the APK build just now: eas-cli ended with exit code 1)",
                                      "Error: You are not logged in. Run `eas login` first."}));
  EXPECT_EQ(w.expo.questions.size(), 1u);
  // Said in an answer that did not fail, the same words change nothing.
  Waiting quiet;
  quiet.expo.poll = "0";
  quiet.expo.answers["apk-build-1"] = {"Set EXPO_TOKEN to skip eas login\n{\"status\":\"canceled\"}"};
  std::vector<CloudBuild> one = {two_builds()[0]};
  EXPECT_TRUE(quiet.wait(one).is_ok());
}

TEST(ExpoWaiting, PauseSetting) {
  struct Case {
    std::optional<std::string> setting;
    std::uint32_t seconds;
  } cases[] = {{"5", 5},   {"+5", 5},   {"0", 0},     {"007", 7},         {" 5", 30}, {"5 ", 30},
               {"-1", 30}, {"abc", 30}, {"", 30},     {"+", 30},          {"4294967295", 4294967295u},
               {"4294967296", 30},      {std::nullopt, 30}, {"\xFF", 30}, {"1e3", 30}};
  for (const auto& c : cases) EXPECT_EQ(poll_seconds(c.setting), c.seconds) << c.setting.value_or("(unset)");
}

}  // namespace
}  // namespace pelk::android
