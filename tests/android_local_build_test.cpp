// Expo projects built on this PC through the headless harness: Java and SDK checks, the
// project's packages, expo prebuild, the project's Gradle wrapper, the apk copied out.
#include <gtest/gtest.h>


#include "android_session.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::AndroidSession;
using testing::EnvVars;
using testing::has_line;
using testing::TempDir;

struct LocalSdk {
  TempDir dir;
  fs::path sdk() const { return dir / "sdk"; }
  LocalSdk() { fs::create_directories(sdk()); }
};

TEST(AndroidLocalBuild, ApkIsBuiltAndCopiedOut) {
  AndroidSession session;
  session.expo_token = "tok-never-used-here";
  LocalSdk sdk;
  TempDir logs;
  auto run = session.run({{"ANDROID_HOME", sdk.sdk().string()},
                          {"PELK_NPM_ENV_LOG", (logs / "npm").string()},
                          {"PELK_GRADLE_LOG", (logs / "gradle").string()}});
  json::Value meta = testing::finished_meta(run);
  ASSERT_EQ(testing::status_and_error(meta), "success");
  EXPECT_EQ(json::write_compact(*meta.find("outputs")), R"(["Demo-App-1.2.0-build7.apk"])");
  EXPECT_EQ(meta.find("appName")->as_string(), "Demo App");
  EXPECT_EQ(meta.find("appVersion")->as_string(), "1.2.0");
  fs::path build = testing::build_folder(session, run);
  EXPECT_EQ(fs::file_size(build / "output/Demo-App-1.2.0-build7.apk"), 1310720u);

  EXPECT_EQ(testing::stages_and_progress(run),
            (std::vector<std::string>{"Extracting", "pct:1.0", "pct:5.0", "Checking tools", "pct:6.0", "npm install",
                                      "pct:25.0", "expo prebuild", "pct:40.0", "gradle assembleRelease", "pct:96.0",
                                      "pct:99.0", "pct:100.0", "Cleaning up", "Done"}));
  std::string sdk_text = sdk.sdk().string();
  auto lines = testing::log_lines(run);
  std::vector<std::string> expected = {
      "Android app (Expo / React Native): it builds to an .apk, not an exe.",
      "App: Demo App 1.2.0 (versionCode 7)",
      "Method: build on this PC (JDK 17 and the Android SDK).",
      "Java 17 found.",
      "Android SDK: " + sdk_text,
      "===== npm install =====",
      "> npm install",
      "===== npx expo prebuild --platform android --clean =====",
      "> npx expo prebuild --platform android --clean",
      "===== gradlew assembleRelease (the first build downloads Gradle and takes a while) =====",
      "> ./gradlew --console=plain assembleRelease",
      "Saved: Demo-App-1.2.0-build7.apk (1.2 MB). Install it on an Android phone (allow installs from your file "
      "manager or browser).",
      "===== BUILD OK ====="};
  testing::expect_lines_in_order(lines, expected);
  // meta.json carried the app's name before any tool ran, and the tools got the environment.
  EXPECT_EQ(testing::read_file(logs / "npm"),
            "install CI=1 FORCE_COLOR=0 NO_COLOR=1 EXPO_NO_TELEMETRY=1 ANDROID_HOME=" + sdk_text +
                " ANDROID_SDK_ROOT=" + sdk_text + " EXPO_TOKEN=<unset>\n");
  EXPECT_EQ(testing::read_file(logs / "gradle"),
            "android ANDROID_HOME=" + sdk_text + " ANDROID_SDK_ROOT=" + sdk_text + " EXPO_TOKEN=<unset>\n");
  auto calls = testing::npx_calls(session);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(fs::path(calls[0].cwd).filename(), "demo");
  EXPECT_EQ(calls[0].args, "expo prebuild --platform android --clean");
}

// An apk the drop filed into output under the new apk's name, in any letter case, stays: the
// build's apk takes the first free name, which the record lists and the log names once.
TEST(AndroidLocalBuild, TheApkTakesAFreeNameBesideADroppedApkOfItsName) {
  for (const char* dropped : {"Demo-App-1.2.0-build7.apk", "DEMO-APP-1.2.0-BUILD7.Apk"}) {
    SCOPED_TRACE(dropped);
    AndroidSession session;
    TempDir drops;
    testing::write_file(drops / dropped, "an earlier apk");
    session.dropped_beside = {drops / dropped};
    LocalSdk sdk;
    auto run = session.run({{"ANDROID_HOME", sdk.sdk().string()}});
    json::Value meta = testing::finished_meta(run);
    ASSERT_EQ(testing::status_and_error(meta), "success");
    EXPECT_EQ(json::write_compact(*meta.find("outputs")), R"(["Demo-App-1.2.0-build7 (2).apk"])");
    fs::path output = testing::build_folder(session, run) / "output";
    EXPECT_EQ(testing::read_file(output / dropped), "an earlier apk");
    EXPECT_EQ(fs::file_size(output / "Demo-App-1.2.0-build7 (2).apk"), 1310720u);
    EXPECT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 2);
    auto lines = testing::log_lines(run);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Saved: "); }),
              1);
    EXPECT_TRUE(has_line(lines, "Saved: Demo-App-1.2.0-build7 (2).apk (1.2 MB). Install it on an Android phone (allow "
                                "installs from your file manager or browser)."));
  }
}

TEST(AndroidLocalBuild, LockFileChoosesNpmCiOnlyWhenItIsAFile) {
  struct Case {
    const char* lock_entry;  // "" for none
    const char* command;
  } cases[] = {{"demo/package-lock.json", "ci"}, {"demo/package-lock.json/", "install"}, {"", "install"}};
  for (const auto& c : cases) {
    AndroidSession session;
    if (*c.lock_entry) session.zip.emplace_back(c.lock_entry, "{}");
    LocalSdk sdk;
    TempDir logs;
    auto run = session.run({{"ANDROID_HOME", sdk.sdk().string()}, {"PELK_NPM_ENV_LOG", (logs / "npm").string()}});
    EXPECT_EQ(testing::status_and_error(testing::finished_meta(run)), "success");
    auto lines = testing::log_lines(run);
    EXPECT_TRUE(has_line(lines, std::string("===== npm ") + c.command + " ====="));
    std::string recorded = testing::read_file(logs / "npm");
    EXPECT_EQ(recorded.substr(0, recorded.find(' ')), c.command) << c.lock_entry;
  }
}

TEST(AndroidLocalBuild, FailuresEndTheBuildWithTheirSentence) {
  const std::string no_java =
      "Java was not found. Install JDK 17 (for example Temurin 17), or switch to the Expo cloud build in Settings";
  struct Case {
    const char* name;
    EnvVars vars;
    const char* scenario_file;  // made empty in the npx scenario, or ""
    bool with_sdk;
    std::string error;
  } cases[] = {
      {"no java", {{"PELK_JAVA_VERSION_TEXT", "no version here"}}, "", true, no_java},
      {"java 8", {{"PELK_JAVA_VERSION_TEXT", "java version \"1.8.0_392\""}}, "", true,
       "Java 8 was found but the Android build needs JDK 17. Install JDK 17 (for example Temurin 17) and make it "
       "the one on your PATH, or switch to the Expo cloud build in Settings"},
      {"no sdk", {}, "", false,
       "The Android SDK was not found. Install Android Studio (it brings the SDK) and set ANDROID_HOME to the SDK "
       "folder (for example C:\\Users\\you\\AppData\\Local\\Android\\Sdk), or switch to the Expo cloud build in "
       "Settings"},
      {"empty apk", {{"PELK_GRADLE_APK_BYTES", "0"}}, "", true, "The apk file is empty"},
      {"no apk", {{"PELK_GRADLE_APK_BYTES", "none"}}, "", true,
       "Gradle finished but app-release.apk was not found (android/app/build/outputs/apk/release)"},
      {"gradle fails", {{"PELK_GRADLE_EXIT", "3"}}, "", true,
       "`./gradlew --console=plain assembleRelease` failed (exit code 3)"},
      {"no android folder", {}, "prebuild.no-android", true, "expo prebuild did not make an android folder"},
      // A Gradle wrapper found on PATH is never used.
      {"no wrapper", {}, "prebuild.no-gradlew", true,
       "Could not start `./gradlew`. Is Node.js installed and on your PATH? (No such file or directory (os error 2))"},
      {"prebuild fails", {}, "prebuild.code", true,
       "`npx expo prebuild --platform android --clean` failed (exit code 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidSession session;
    if (*c.scenario_file) session.scenario_file(c.scenario_file, std::string(c.scenario_file) == "prebuild.code" ? "4" : "");
    LocalSdk sdk;
    EnvVars vars = c.vars;
    if (c.with_sdk) vars.emplace_back("ANDROID_HOME", sdk.sdk().string());
    auto run = session.run(vars);
    json::Value meta = testing::finished_meta(run);
    EXPECT_EQ(testing::status_and_error(meta), "failed: " + c.error);
    EXPECT_EQ(json::write_compact(*meta.find("outputs")), "[]");
    fs::path output = testing::build_folder(session, run) / "output";
    EXPECT_FALSE(fs::exists(output / "Demo-App-1.2.0-build7.apk"));
  }
}

TEST(AndroidLocalBuild, NamesFallBackToThePackageAndTheBuildId) {
  AndroidSession session;
  // No version in app.json nor package.json: no App line, the apk is named after the build.
  session.zip = {{"demo/package.json", R"({"devDependencies":{"expo":"50"}})"},
                 {"demo/app.json", R"({"name":"My App!","android":{"versionCode":3.0}})"}};
  LocalSdk sdk;
  auto run = session.run({{"ANDROID_HOME", sdk.sdk().string()}});
  json::Value meta = testing::finished_meta(run);
  ASSERT_EQ(testing::status_and_error(meta), "success");
  std::string id = meta.find("id")->as_string();
  EXPECT_EQ(json::write_compact(*meta.find("outputs")), "[\"My-App-" + id + ".apk\"]");
  EXPECT_TRUE(meta.find("appVersion")->is_null());
  for (const auto& line : testing::log_lines(run)) EXPECT_NE(line.rfind("App: ", 0), 0u) << line;
}

TEST(AndroidLocalBuild, CancelDuringGradleStopsItsWholeTree) {
  AndroidSession session;
  LocalSdk sdk;
  TempDir scratch;
  fs::path pid_file = scratch / "gradle-pids";
  auto run = session.run_paced({{"ANDROID_HOME", sdk.sdk().string()}, {"PELK_GRADLE_PIDS", pid_file.string()}},
                               pid_file, {testing::call(9, "cancel_build")});
  json::Value meta = testing::finished_meta(run);
  EXPECT_EQ(testing::status_and_error(meta), "cancelled");
  EXPECT_EQ(testing::log_lines(run).back(), "===== CANCELLED =====");
  EXPECT_EQ(json::write_compact(*meta.find("outputs")), "[]");
  auto pids = testing::pids_in(pid_file);
  ASSERT_EQ(pids.size(), 2u);
  for (pid_t p : pids) EXPECT_TRUE(testing::process_ends(p)) << p;
}

// The project's Gradle wrapper runs the java of JAVA_HOME whenever that is set, so that is
// the one checked, and the sentences then speak of JAVA_HOME; PATH counts only without it.
// The version is read from the version line, after the "Picked up" line that JAVA_TOOL_OPTIONS
// (set on many managed PCs) makes the JVM print first.
TEST(AndroidLocalBuild, TheJavaCheckedIsTheOneGradleRuns) {
  struct Case {
    const char* name;
    const char* home_java;  // the version JAVA_HOME's bin/java prints; "" for a JAVA_HOME without one
    bool home_set;
    const char* path_java;  // the version java on PATH prints
    std::string error;      // @HOME@ stands for JAVA_HOME's value
  } cases[] = {
      {"25 in JAVA_HOME, 17 on PATH", "25.0.1", true, "17.0.9",
       "failed: Java 25 was found in JAVA_HOME (@HOME@) but the Android build needs JDK 17. Install JDK 17 (for "
       "example Temurin 17) and point JAVA_HOME at it, or switch to the Expo cloud build in Settings"},
      {"17 in JAVA_HOME, 25 on PATH", "17.0.9", true, "25.0.1", "success"},
      {"a JAVA_HOME without java", "", true, "17.0.9",
       "failed: Java was not found in JAVA_HOME (@HOME@). Install JDK 17 (for example Temurin 17) and point "
       "JAVA_HOME at it, or switch to the Expo cloud build in Settings"},
      {"an empty JAVA_HOME", "25.0.1", false, "17.0.9", "success"},
      {"25 on PATH", "17.0.9", false, "25.0.1",
       "failed: Java 25 was found but the Android build needs JDK 17. Install JDK 17 (for example Temurin 17) and "
       "make it the one on your PATH, or switch to the Expo cloud build in Settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir jdk;
    if (*c.home_java) {
      fs::create_directories(jdk / "bin");
      testing::write_file(jdk / "bin/java", std::string("#!/bin/sh\n"
                                                        "[ -n \"${JAVA_TOOL_OPTIONS+set}\" ] && "
                                                        "echo \"Picked up JAVA_TOOL_OPTIONS: $JAVA_TOOL_OPTIONS\" >&2\n"
                                                        "echo 'openjdk version \"") +
                                                c.home_java + "\" 2025-09-16' >&2\n");
      fs::permissions(jdk / "bin/java", fs::perms::owner_all);
    }
    std::string error = c.error;
    if (auto at = error.find("@HOME@"); at != std::string::npos) error.replace(at, 6, jdk.path().string());
    AndroidSession session;
    LocalSdk sdk;
    auto run = session.run({{"ANDROID_HOME", sdk.sdk().string()},
                            {"JAVA_HOME", c.home_set ? jdk.path().string() : ""},
                            {"JAVA_TOOL_OPTIONS", "-Djava.io.tmpdir=\"D:\\build temp\""},
                            {"PELK_JAVA_VERSION_TEXT", std::string("openjdk version \"") + c.path_java + "\""}});
    EXPECT_EQ(testing::status_and_error(testing::finished_meta(run)), error);
    EXPECT_EQ(has_line(testing::log_lines(run), "Java 17 found."), c.error == "success");
  }
}

}  // namespace
}  // namespace pelk
