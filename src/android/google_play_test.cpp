#include "android/google_play.h"

#include <gtest/gtest.h>

#include "android/cloud_notes.h"
#include "android/eas_json.h"
#include "support/test_support.h"

namespace pelk::android {
namespace {

TEST(GooglePlay, TrackLabels) {
  EXPECT_EQ(track_label("internal"), "Internal testing");
  EXPECT_EQ(track_label("alpha"), "Closed testing");
  EXPECT_EQ(track_label("beta"), "Open testing");
  EXPECT_EQ(track_label("production"), "Production");
  EXPECT_EQ(track_label("Beta"), "Internal testing");
  EXPECT_EQ(track_label("production "), "Internal testing");
}

TEST(GooglePlay, FailureTableInOrder) {
  const std::string used = "Google Play already has versionCode 12. Raise android.versionCode in app.json and build again";
  const std::string unknown_app =
      "Google Play does not know this app yet. Upload the first .aab by hand in Play Console > Testing > Internal "
      "testing > Create release, then use the builder for every later one";
  const std::string refused =
      "Google refused it: the service account needs permission in Play Console, and its key must be uploaded to Expo "
      "once (`npx eas-cli credentials --platform android`). See the first-time guide";
  const std::string draft =
      "The app is still a draft in Play Console. Finish the store listing there, or keep the release status on Draft";
  const std::string own = "`eas submit` failed (exit code 1)";
  struct Case {
    std::vector<std::string> lines;
    std::string sentence;
  } cases[] = {
      {{"Error: Version code 12 has already been used."}, used},
      {{"the Version Code", "was USED before"}, used},  // words on different lines
      {{"Package not found: com.demo"}, unknown_app},
      {{"APK specified a package name that is not known"}, unknown_app},
      {{"No application was found for the package"}, unknown_app},
      {{"HTTP 403 Forbidden", "Only releases with status draft may be created"}, refused},  // order decides
      {{"The caller does not have permission"}, refused},
      {{"Service Account key is missing"}, refused},
      {{"Invalid credentials"}, refused},
      {{"Only releases with status DRAFT may be created on draft app."}, draft},
      {{"Something else went wrong"}, own},
      {{}, own},
  };
  for (const auto& c : cases)
    EXPECT_EQ(submission_failure(c.lines, "12", own), c.sentence) << (c.lines.empty() ? "" : c.lines[0]);
}

TEST(GooglePlay, EasJsonGetsTheSettingsWithSortedKeys) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {R"({"cli":{"version":">= 5"},"build":{"production":{}}})",
       "{\n  \"build\": {\n    \"production\": {}\n  },\n  \"cli\": {\n    \"version\": \">= 5\"\n  },\n  \"submit\": {\n"
       "    \"production\": {\n      \"android\": {\n        \"releaseStatus\": \"draft\",\n        \"track\": \"beta\"\n"
       "      }\n    }\n  }\n}"},
      // Other keys of android stay; the track and status are replaced.
      {R"({"submit":{"production":{"android":{"track":"alpha","serviceAccountKeyPath":"./k.json"}}}})",
       "{\n  \"submit\": {\n    \"production\": {\n      \"android\": {\n        \"releaseStatus\": \"draft\",\n"
       "        \"serviceAccountKeyPath\": \"./k.json\",\n        \"track\": \"beta\"\n      }\n    }\n  }\n}"},
      {R"({"submit":"text"})",
       "{\n  \"submit\": {\n    \"production\": {\n      \"android\": {\n        \"releaseStatus\": \"draft\",\n"
       "        \"track\": \"beta\"\n      }\n    }\n  }\n}"},
      {"null",
       "{\n  \"submit\": {\n    \"production\": {\n      \"android\": {\n        \"releaseStatus\": \"draft\",\n"
       "        \"track\": \"beta\"\n      }\n    }\n  }\n}"},
      // A key given twice is written once, with its last value (or the new one).
      {"\xEF\xBB\xBF{\"z\":1,\"a\":{\"k\":1,\"k\":2},\"z\":3,\"submit\":{\"production\":{\"android\":{\"track\":\"x\","
       "\"track\":\"y\"}}}}",
       "{\n  \"a\": {\n    \"k\": 2\n  },\n  \"submit\": {\n    \"production\": {\n      \"android\": {\n"
       "        \"releaseStatus\": \"draft\",\n        \"track\": \"beta\"\n      }\n    }\n  },\n  \"z\": 3\n}"},
  };
  for (const auto& c : cases) {
    testing::TempDir root;
    testing::write_file(root / "eas.json", c.before);
    ASSERT_TRUE(write_play_settings(root.path(), "beta", "draft")) << c.before;
    EXPECT_EQ(testing::read_file(root / "eas.json"), c.after) << c.before;
  }
}

TEST(GooglePlay, EasJsonThatCannotTakeTheSettingsIsLeftAlone) {
  struct Case {
    const char* before;  // nullptr: no file
    const char* error;
  } cases[] = {
      {nullptr, "eas.json was not found or is not valid JSON"},
      {"{\"a\":1} x", "eas.json was not found or is not valid JSON"},
      {"[]", "eas.json is not a JSON object, so the Google Play settings cannot be added to it"},
      {"\"text\"", "eas.json is not a JSON object, so the Google Play settings cannot be added to it"},
      {"12", "eas.json is not a JSON object, so the Google Play settings cannot be added to it"},
      {"true", "eas.json is not a JSON object, so the Google Play settings cannot be added to it"},
  };
  for (const auto& c : cases) {
    testing::TempDir root;
    if (c.before) testing::write_file(root / "eas.json", c.before);
    auto written = write_play_settings(root.path(), "internal", "draft");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.error);
    if (c.before) {
      EXPECT_EQ(testing::read_file(root / "eas.json"), c.before);
    }
  }
}

TEST(GooglePlay, SubmittedCodeIsWrittenBackAlone) {
  testing::TempDir project;
  // Saved while the build ran, with a track the options dialog does not offer.
  testing::write_file(project / "android-options.json",
                      R"({"buildApk":false,"buildAab":true,"submit":true,"track":"nightly",)"
                      R"("releaseStatus":"completed","lastSubmittedCode":12})");
  ASSERT_TRUE(record_submitted_code(project.path(), 13));
  EXPECT_EQ(testing::read_file(project / "android-options.json"),
            "{\n  \"buildApk\": false,\n  \"buildAab\": true,\n  \"submit\": true,\n  \"track\": \"nightly\",\n"
            "  \"releaseStatus\": \"completed\",\n  \"lastSubmittedCode\": 13\n}");
  // Never lower than what the file holds.
  ASSERT_TRUE(record_submitted_code(project.path(), 9));
  EXPECT_EQ(read_android_options(project.path()).lastSubmittedCode, 13u);
  // No file yet: the defaults with the code.
  testing::TempDir fresh;
  ASSERT_TRUE(record_submitted_code(fresh.path(), 1));
  EXPECT_EQ(read_android_options(fresh.path()).lastSubmittedCode, 1u);
  EXPECT_TRUE(read_android_options(fresh.path()).buildApk);
}

TEST(CloudNotes, LinesEndWithCrLf) {
  std::vector<CloudBuild> builds = {CloudBuild{"APK", "preview", "apk", "apk-0001-id", "FINISHED"},
                                    CloudBuild{"AAB", "production", "aab", "aab-0001-id", "ERRORED"}};
  AndroidOpts options;
  EXPECT_EQ(cloud_notes_text("Demo App", "1.2.0", "7", builds, "2024-02-29 23:59 UTC", "no", options),
            "Demo App 1.2.0\r\nversionCode: 7\r\nExpo APK build (preview): apk-0001-id  [FINISHED]\r\n"
            "Expo AAB build (production): aab-0001-id  [ERRORED]\r\nBuilt: 2024-02-29 23:59 UTC\r\n"
            "Submitted to Google Play: no (track set to Internal testing, status draft)\r\n");
  options.track = "beta";
  options.releaseStatus = "completed";
  EXPECT_EQ(cloud_notes_text("the app", "3", std::nullopt, {}, "T", "yes: Open testing, completed (versionCode 7)",
                             options),
            "the app 3\r\nversionCode: not set in app.json\r\nBuilt: T\r\n"
            "Submitted to Google Play: yes: Open testing, completed (versionCode 7)\r\n");
  EXPECT_NE(cloud_notes_text("a", "1", "2", {}, "T", "no (failed)", options)
                .find("Submitted to Google Play: no (failed) (track set to Open testing, status completed)\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace pelk::android
