// Expo cloud builds through the headless harness: builds started and followed with the npx
// stand-in playing eas-cli, finished files downloaded from a loopback https server, the notes
// file, and the failures joined into the build's error.
#include <gtest/gtest.h>

#include <regex>

#include "android/android_options.h"
#include "android_session.h"
#include "support/loopback_server.h"
#include "util/text.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::AndroidSession;
using testing::EnvVars;
using testing::has_line;
using testing::LoopbackServer;
using testing::Route;

// The token's text is searched for in logs, files and events below, which must never contain it.
constexpr const char* kToken = "tk-S3cret-Token-42";
constexpr const char* kApkId = "build-preview-0001";
constexpr const char* kAabId = "build-production-0001";

// A build:view answer saying the build finished, with `link` as its download address; json::quoted
// escapes the link into a JSON string.
std::string finished_at(const std::string& link) {
  return R"({"status":"finished","artifacts":{"buildUrl":)" + json::quoted(link) + "}}";
}

// A harness session in cloud mode with a loopback https server that plays the download host.
struct CloudSession : AndroidSession {
  LoopbackServer server;
  CloudSession() {
    expo_mode = "cloud";
    // The spaces around the token check that it is trimmed: every eas-cli call must receive it
    // bare, as the first test's call loop checks.
    expo_token = std::string("  ") + kToken + " ";
  }
  // Writes the answer the scripted npx prints for the `pass`-th status question about build `id`,
  // in a file named view-<id>.<pass>.
  void view(const std::string& id, int pass, const std::string& answer) const {
    scenario_file("view-" + id + "." + std::to_string(pass), answer);
  }
  testing::HarnessRun run_cloud(EnvVars vars = {}) const { return run_cloud_paced(std::move(vars), "", {}); }
  // Adds the server's CA file, so that the harness trusts the loopback server's certificate; the
  // tests use `wait_for` and `later` to send calls such as cancel_build once a given file exists.
  testing::HarnessRun run_cloud_paced(EnvVars vars, const fs::path& wait_for,
                                      const std::vector<std::string>& later) const {
    vars.emplace_back("PELK_HARNESS_CA_FILE", server.ca_file());
    return run_paced(vars, wait_for, later);
  }
  // The finished build's status with its error, such as "success" or "failed: …".
  std::string error_of(const testing::HarnessRun& run) const {
    return testing::status_and_error(testing::finished_meta(run));
  }
};

// The whole path: both builds started, followed until finished, downloaded, named and noted.
TEST(AndroidCloudBuild, BothBuildsFollowedDownloadedAndNoted) {
  CloudSession s;
  s.server.route("/dl/app.apk", 200, "APK bytes");
  // The bundle's link redirects to another https path, so following a redirect that stays on https
  // is part of the run.
  s.server.route("/dl/app.aab", [&] {
    Route r;
    r.redirect = s.server.https_url("/files/bundle.aab");
    return r;
  }());
  s.server.route("/files/bundle.aab", 200, "AAB bytes, a few more");
  // The first answer has an npm warning line before its JSON, so the JSON must be found after
  // other output; the lower-case status is logged in capitals.
  s.view(kApkId, 1, R"(npm warn exec The following package was not found
{"status":"in_queue","buildDetailsPageUrl":"https://expo.dev/accounts/me/builds/1"})");
  s.view(kApkId, 2, R"({"status":"in_progress"})");
  s.view(kApkId, 4, finished_at(s.server.https_url("/dl/app.apk")));
  s.view(kAabId, 1, R"({"status":"IN_PROGRESS"})");
  s.view(kAabId, 3, finished_at(s.server.https_url("/dl/app.aab")));
  testing::TempDir logs;
  // Asks the scripted npm to log its environment, which is checked for an unset token further
  // down.
  auto run = s.run_cloud({{"PELK_NPM_ENV_LOG", (logs / "npm").string()}});

  json::Value meta = testing::finished_meta(run);
  ASSERT_EQ(testing::status_and_error(meta), "success");
  // Output names are built from the app's name, version and versionCode; the record lists them in
  // build order, APK first.
  EXPECT_EQ(json::write_compact(*meta.find("outputs")), R"(["Demo-App-1.2.0-build7.apk","Demo-App-1.2.0-build7.aab"])");
  fs::path output = testing::build_folder(s, run) / "output";
  EXPECT_EQ(testing::read_file(output / "Demo-App-1.2.0-build7.apk"), "APK bytes");
  EXPECT_EQ(testing::read_file(output / "Demo-App-1.2.0-build7.aab"), "AAB bytes, a few more");
  // The temporary file a download writes to is gone once the download is complete.
  EXPECT_FALSE(fs::exists(output / "Demo-App-1.2.0-build7.apk.part"));
  std::string notes = testing::read_file(output / "Demo-App-1.2.0-build7-notes.txt");
  // The notes use CRLF line ends; only the build time is matched loosely, as a pattern.
  EXPECT_TRUE(std::regex_match(
      notes, std::regex("Demo App 1\\.2\\.0\r\nversionCode: 7\r\n"
                        "Expo APK build \\(preview\\): build-preview-0001  \\[FINISHED\\]\r\n"
                        "Expo AAB build \\(production\\): build-production-0001  \\[FINISHED\\]\r\n"
                        "Built: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC\r\n"
                        "Submitted to Google Play: no \\(track set to Internal testing, status draft\\)\r\n")))
      << notes;

  // The expected lines must appear in this order, with other lines allowed between them; the
  // statuses interleave as the two builds are asked about in turn.
  auto lines = testing::log_lines(run);
  std::vector<std::string> expected = {
      "Method: Expo cloud build (builds on Expo's servers; needs an Expo account).",
      "Using the Expo access token from Settings.",
      "===== npx eas-cli build --platform android --profile preview (APK) =====",
      "APK build started on Expo: build-preview-0001",
      "===== npx eas-cli build --platform android --profile production (AAB) =====",
      "AAB build started on Expo: build-production-0001",
      "===== Waiting for Expo (10 to 25 minutes each, longer if queued) =====",
      "APK build: IN_QUEUE",
      "AAB build: IN_PROGRESS",
      "APK build: IN_PROGRESS",
      "AAB build: FINISHED",
      "APK build: FINISHED",
      "Downloading the APK: " + s.server.https_url("/dl/app.apk"),
      "Saved: Demo-App-1.2.0-build7.apk (0.0 MB)",
      "Downloading the AAB: " + s.server.https_url("/dl/app.aab"),
      "Saved: Demo-App-1.2.0-build7.aab (0.0 MB)",
      "The .apk installs straight on a phone (allow installs from your file manager or browser). The .aab is only "
      "for Google Play.",
      "===== BUILD OK ====="};
  testing::expect_lines_in_order(lines, expected);
  // A status is logged once even though the APK build is asked about over several passes.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "APK build: IN_PROGRESS"), 1);

  // Stages in order, with the fixed progress values around them.
  std::vector<std::string> marks;
  // Keeps every stage name and only the fixed progress marks 30, 90, 99 and 100, the other
  // percentages depending on timing; repeats in a row are dropped.
  for (const auto& m : testing::stages_and_progress(run))
    if (m.rfind("pct:", 0) != 0 || m == "pct:30.0" || m == "pct:90.0" || m == "pct:99.0" || m == "pct:100.0")
      if (marks.empty() || marks.back() != m) marks.push_back(m);
  EXPECT_EQ(marks, (std::vector<std::string>{"Extracting", "Checking tools", "npm install", "Starting the Expo builds",
                                             "pct:30.0", "Building on Expo", "pct:90.0", "Downloading", "pct:99.0",
                                             "pct:100.0", "Cleaning up", "Done"}));

  // The token went to every eas-cli call and to no npm run; its text is nowhere in the log.
  auto calls = testing::npx_calls(s);
  // Two build starts come first, so calls[2] is the first status question about the preview build.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0].args,
            "--yes eas-cli@latest build --platform android --profile preview --non-interactive --no-wait --json");
  EXPECT_EQ(calls[2].args, "--yes eas-cli@latest build:view build-preview-0001 --json");
  // Each call, status questions included, received the trimmed token and ran inside the project's
  // folder.
  for (const auto& c : calls) {
    EXPECT_EQ(c.token, kToken) << c.args;
    EXPECT_EQ(fs::path(c.cwd).filename(), "demo");
  }
  EXPECT_NE(testing::read_file(logs / "npm").find(" EXPO_TOKEN=<unset>"), std::string::npos);
  // The loopback server saw only https requests, the redirect's target included.
  for (const auto& request : s.server.requests()) EXPECT_EQ(request.scheme, "https") << request.path;
}

TEST(AndroidCloudBuild, TheTokenIsNeverShown) {
  CloudSession s;
  // A refusal prints what eas-cli said, token and all; a status may echo it in capitals.
  s.scenario_file("build-preview.out", std::string("Using EXPO_TOKEN=") + kToken + "\nError: forbidden\n");
  s.scenario_file("build-preview.code", "1");
  auto run = s.run_cloud();
  // A refusal of this kind is explained as not being logged in, with the two ways to log in.
  EXPECT_EQ(s.error_of(run),
            "failed: Expo would not start the APK build (profile preview). Expo says you are not logged in: run `npx "
            "eas-cli login` once in a terminal, or paste an Expo access token in Settings (https://expo.dev > Account "
            "settings > Access tokens)");
  auto lines = testing::log_lines(run);
  // The token is masked as *** where it stood, and the rest of the line is kept.
  EXPECT_TRUE(has_line(lines, "Using EXPO_TOKEN=***"));
  EXPECT_TRUE(has_line(lines, "Error: forbidden"));
  std::string log = testing::read_file(testing::build_folder(s, run) / "build.log");
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_NE(log.find("Using EXPO_TOKEN=***\n"), std::string::npos);
  // Not even the events sent out carry the token.
  for (const auto& e : run.events) EXPECT_EQ(json::write_compact(e).find(kToken), std::string::npos);

  // A second session: the token sits inside a status text, which the program writes in capitals.
  CloudSession upper;
  // The status text runs on past the word, with the token appended inside the JSON string.
  upper.view(kApkId, 1, std::string(R"({"status":"in_progress )") + kToken + "\"}");
  // The page link reaches the build's error, which is logged and sent as well.
  upper.view(kApkId, 2, std::string(R"({"status":"canceled","buildDetailsPageUrl":"https://expo.dev/b/)") + kToken +
                            "\"}");
  upper.view(kAabId, 1, R"({"status":"canceled"})");
  auto second = upper.run_cloud();
  // The status is shown in capitals with the token still masked, so masking must also find the
  // upper-cased form.
  EXPECT_TRUE(has_line(testing::log_lines(second), "APK build: IN_PROGRESS ***"))
      << testing::read_file(testing::build_folder(upper, second) / "build.log");
  // Failures of both builds are joined with ". "; a build whose answer gave no link points to the
  // Expo site instead.
  EXPECT_EQ(upper.error_of(second),
            "failed: The APK build ended as CANCELED (https://expo.dev/b/***). The AAB build ended as CANCELED (see "
            "the build on https://expo.dev)");
  for (const char* file : {"build.log", "meta.json"})
    EXPECT_EQ(testing::read_file(testing::build_folder(upper, second) / file).find(kToken), std::string::npos) << file;
  // Compared in capitals, so that neither the token nor its upper-cased form appears in any event.
  for (const auto& e : second.events) {
    std::string text = to_upper(json::write_compact(e));
    EXPECT_EQ(text.find(to_upper(kToken)), std::string::npos) << text;
  }
}

// A start that fails stops everything at once, before any waiting.
TEST(AndroidCloudBuild, ARefusedStartEndsTheRunAtOnce) {
  CloudSession s;
  // Blank and whitespace-only lines, a trailing-space warning, and an id that begins with a dash:
  // that id is not taken as a build, so the AAB start counts as refused.
  s.scenario_file("build-production.out", "\n   \nwarning: old eas-cli   \n{\"id\":\"-rf\"}\n");
  auto run = s.run_cloud();
  EXPECT_EQ(s.error_of(run), "failed: Expo would not start the AAB build (profile production) (see the log)");
  auto lines = testing::log_lines(run);
  EXPECT_TRUE(has_line(lines, "APK build started on Expo: build-preview-0001"));
  // Lines from eas-cli are logged without their trailing spaces.
  EXPECT_TRUE(has_line(lines, "warning: old eas-cli"));
  EXPECT_TRUE(has_line(lines, "{\"id\":\"-rf\"}"));
  // The APK build goes on on Expo's servers: it is not followed, and nothing is written.
  for (const auto& c : testing::npx_calls(s)) EXPECT_EQ(c.args.find("build:view"), std::string::npos);
  // Not even the notes are written when the run ends at a start.
  EXPECT_TRUE(fs::is_empty(testing::build_folder(s, run) / "output"));
}

// Each case makes one or both builds fail in a different way and checks the joined error and the
// files left behind.
TEST(AndroidCloudBuild, FailuresAreJoinedIntoTheBuildsError) {
  const std::string https_only = "only https addresses are fetched";
  const std::string apk = "Demo-App-1.2.0-build7.apk", aab = "Demo-App-1.2.0-build7.aab",
                    part = "Demo-App-1.2.0-build7.apk.part", notes = "Demo-App-1.2.0-build7-notes.txt";
  struct Case {
    const char* name;
    std::function<void(CloudSession&)> arrange;
    std::string error;
    // Listed in sorted order, so the notes file's name sorts before the apk's.
    std::vector<std::string> output;  // the files left in the output folder, sorted
  } cases[] = {
      {"errored with a page link",
       [](CloudSession& s) {
         s.view(kApkId, 1, finished_at(s.server.https_url("/ok.apk")));
         s.view(kAabId, 1, R"({"status":"errored","logFiles":["https://expo.dev/logs/2"]})");
       },
       "failed: The AAB build ended as ERRORED (https://expo.dev/logs/2). What did build is in the output folder",
       {notes, apk}},
      {"canceled without a link and finished without a link",
       [](CloudSession& s) {
         s.view(kApkId, 1, R"({"status":"canceled"})");
         s.view(kAabId, 1, R"({"status":"finished","artifacts":{"buildUrl":null}})");
       },
       "failed: The APK build ended as CANCELED (see the build on https://expo.dev). The AAB build finished but Expo "
       "gave no download link: open it on https://expo.dev",
       {notes}},
      {"404",
       [](CloudSession& s) {
         s.view(kApkId, 1, finished_at(s.server.https_url("/missing.apk")));
         s.view(kAabId, 1, R"({"status":"errored"})");
       },
       "failed: Could not download the APK: the server answered HTTP status 404. The AAB build ended as ERRORED (see "
       "the build on https://expo.dev)",
       {notes}},
      {"http link",
       [](CloudSession& s) {
         // An http link and a file link are both refused before any request is made, as the scheme
         // check at the end of the loop confirms.
         s.view(kApkId, 1, finished_at(s.server.http_url("/ok.apk")));
         s.view(kAabId, 1, finished_at("file:///etc/passwd"));
       },
       "failed: Could not download the APK: only https addresses are fetched. Could not download the AAB: only https "
       "addresses are fetched",
       {notes}},
      {"redirect to http",
       [](CloudSession& s) {
         // An https link that redirects to http: the redirect is refused rather than followed.
         Route r;
         r.redirect = s.server.http_url("/ok.apk");
         s.server.route("/moved.apk", r);
         s.view(kApkId, 1, finished_at(s.server.https_url("/moved.apk")));
         s.view(kAabId, 1, R"({"status":"errored"})");
       },
       "failed: Could not download the APK: a redirect from https to http was refused. The AAB build ended as ERRORED "
       "(see the build on https://expo.dev)",
       {notes}},
      {"empty body",
       [](CloudSession& s) {
         // A 200 answer with no body counts as a failed download, and no empty file is left in
         // output.
         s.server.route("/empty.aab", 200, "");
         s.view(kApkId, 1, finished_at(s.server.https_url("/ok.apk")));
         s.view(kAabId, 1, finished_at(s.server.https_url("/empty.aab")));
       },
       "failed: The downloaded AAB was empty. What did build is in the output folder", {notes, apk}},
      {"a download that hangs",
       [](CloudSession& s) {
         s.view(kApkId, 1, finished_at(s.server.https_url("/stall.apk")));
         s.view(kAabId, 1, R"({"status":"errored"})");
       },
       "failed: Could not download the APK: no complete answer within 2 s. The AAB build ended as ERRORED (see the "
       "build on https://expo.dev)",
       {notes, part}},
      {"a download that hangs, then the bundle under the same temporary name",
       [](CloudSession& s) {
         // After the APK download hangs, the bundle is written through the same temporary name and
         // moved to its own, so no .part file stays.
         s.server.route("/ok.aab", 200, "aab");
         s.view(kApkId, 1, finished_at(s.server.https_url("/stall.apk")));
         s.view(kAabId, 1, finished_at(s.server.https_url("/ok.aab")));
       },
       "failed: Could not download the APK: no complete answer within 2 s. What did build is in the output folder",
       {notes, aab}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloudSession s;
    s.server.route("/ok.apk", 200, "apk");
    // Declares a 4096-byte body, sends part of it and then stalls.
    Route stall;  // half of the body, then nothing more
    stall.size = 4096;
    stall.hang = Route::Hang::MidBody;
    s.server.route("/stall.apk", stall);
    c.arrange(s);
    // Sets the download time limit to 2 seconds, the figure that appears in the error.
    auto run = s.run_cloud({{"PELK_HARNESS_DOWNLOAD_SECS", "2"}});
    EXPECT_EQ(s.error_of(run), c.error);
    // The notes are written whatever failed, a download that failed part-way leaves its
    // temporary file, and the record lists no outputs.
    std::vector<std::string> output;
    for (const auto& entry : fs::directory_iterator(testing::build_folder(s, run) / "output"))
      output.push_back(entry.path().filename().string());
    std::sort(output.begin(), output.end());
    EXPECT_EQ(output, c.output);
    // A failed run lists no outputs, even when files were saved.
    EXPECT_EQ(json::write_compact(*testing::finished_meta(run).find("outputs")), "[]");
    for (const auto& request : s.server.requests()) EXPECT_EQ(request.scheme, "https") << request.path;
  }
}

// Installers the drop filed into output under the downloads' names, in any letter case, stay:
// each download takes the first free name, which the log names once and the record lists.
// The temporary file keeps the build's own name, so a bundle still reuses the one a failed
// apk download left.
TEST(AndroidCloudBuild, DownloadsTakeFreeNamesBesideDroppedFilesOfTheirNames) {
  // The "(2)" names are the first free names once a file of the plain name is already present.
  const std::string aab = "Demo-App-1.2.0-build7.aab", free_apk = "Demo-App-1.2.0-build7 (2).apk",
                    free_aab = "Demo-App-1.2.0-build7 (2).aab", notes = "Demo-App-1.2.0-build7-notes.txt";
  struct Case {
    const char* name;
    const char* apk_path;  // on the server
    // Files filed into output by the drop before the run; the first case uses capital letters,
    // which still block the plain name.
    std::vector<std::string> dropped;
    std::string result, outputs;
    std::vector<std::string> saved_lines;
    std::vector<std::string> output;  // the files in the output folder, sorted
  } cases[] = {
      {"both downloaded", "/ok.apk", {"DEMO-APP-1.2.0-BUILD7.APK", aab}, "success",
       R"(["Demo-App-1.2.0-build7 (2).apk","Demo-App-1.2.0-build7 (2).aab"])",
       {"Saved: " + free_apk + " (0.0 MB)", "Saved: " + free_aab + " (0.0 MB)"},
       {"DEMO-APP-1.2.0-BUILD7.APK", free_aab, free_apk, notes, aab}},
      {"the bundle after a download that hangs", "/stall.apk", {aab},
       "failed: Could not download the APK: no complete answer within 2 s. What did build is in the output folder",
       "[]", {"Saved: " + free_aab + " (0.0 MB)"}, {free_aab, notes, aab}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloudSession s;
    s.server.route("/ok.apk", 200, "apk");
    s.server.route("/ok.aab", 200, "aab");
    Route stall;  // half of the body, then nothing more
    stall.size = 4096;
    stall.hang = Route::Hang::MidBody;
    s.server.route("/stall.apk", stall);
    s.view(kApkId, 1, finished_at(s.server.https_url(c.apk_path)));
    s.view(kAabId, 1, finished_at(s.server.https_url("/ok.aab")));
    testing::TempDir drops;
    for (const auto& name : c.dropped) {
      testing::write_file(drops / name, "dropped " + name);
      // Placed beside the project so that the drop files them into output.
      s.dropped_beside.push_back(drops / name);
    }
    auto run = s.run_cloud({{"PELK_HARNESS_DOWNLOAD_SECS", "2"}});
    json::Value meta = testing::finished_meta(run);
    EXPECT_EQ(testing::status_and_error(meta), c.result);
    EXPECT_EQ(json::write_compact(*meta.find("outputs")), c.outputs);
    fs::path output = testing::build_folder(s, run) / "output";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(output)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.output);
    // A dropped file is never overwritten by a download.
    for (const auto& name : c.dropped) EXPECT_EQ(testing::read_file(output / name), "dropped " + name);
    // The bundle takes the free name in both cases, even after the APK download hangs.
    EXPECT_EQ(testing::read_file(output / free_aab), "aab");
    auto lines = testing::log_lines(run);
    std::vector<std::string> saved;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(saved),
                 [](const std::string& l) { return l.starts_with("Saved: "); });
    EXPECT_EQ(saved, c.saved_lines);
  }
}

// Three runs: only the APK build chosen, a failing type check, and both builds switched off.
TEST(AndroidCloudBuild, OptionsChooseTheBuildsAndTheTypeCheckComesFirst) {
  {
    CloudSession s;
    s.options_json = R"({"buildApk":true,"buildAab":false})";
    s.server.route("/ok.apk", 200, "apk");
    s.view(kApkId, 1, finished_at(s.server.https_url("/ok.apk")));
    // A tsconfig together with a local tsc makes the run type-check first.
    s.zip.emplace_back("demo/tsconfig.json", "{}");
    s.zip.emplace_back("demo/node_modules/.bin/tsc", "");
    auto run = s.run_cloud();
    EXPECT_EQ(s.error_of(run), "success");
    auto calls = testing::npx_calls(s);
    ASSERT_GE(calls.size(), 2u);
    // The type check runs before any eas-cli call, and without the token.
    EXPECT_EQ(calls[0].args, "tsc --noEmit");
    EXPECT_EQ(calls[0].token, "<unset>");
    EXPECT_NE(calls[1].args.find(" --profile preview "), std::string::npos) << calls[1].args;
    // With the AAB build switched off, no call mentions the production profile.
    for (const auto& c : calls) EXPECT_EQ(c.args.find("production"), std::string::npos);
  }
  {
    CloudSession s;
    s.zip.emplace_back("demo/tsconfig.json", "{}");
    s.zip.emplace_back("demo/node_modules/.bin/tsc", "");
    // tsc exits with 2, which ends the run before any eas-cli call.
    s.scenario_file("tsc.code", "2");
    auto run = s.run_cloud();
    EXPECT_EQ(s.error_of(run), "failed: `npx tsc --noEmit` failed (exit code 2)");
    EXPECT_EQ(testing::npx_calls(s).size(), 1u);
  }
  {
    CloudSession s;
    s.create_project();
    // Options saved in the project itself, with both builds off: the run stops before calling npx
    // at all.
    testing::write_file(s.project_dir() / "android-options.json", R"({"buildApk":false,"buildAab":false})");
    auto run = s.run_cloud();
    EXPECT_EQ(s.error_of(run),
              "failed: Both APK and AAB are switched off in this project's Android options: nothing to build");
    EXPECT_TRUE(testing::npx_calls(s).empty());
  }
}

// Both builds finished with their files on the loopback server; the AAB goes to Google Play.
struct PlaySession : CloudSession {
  // keep_work leaves the work folder in place, so that the tests can read the eas.json the run
  // wrote.
  PlaySession() {
    keep_work = true;
    options_json = R"({"submit":true})";
    // eas.json is the last zip entry, which the cases below replace or remove through zip.back().
    zip.emplace_back("demo/eas.json", R"({"cli":{"version":">= 5.0.0"},"build":{"production":{}}})");
    server.route("/ok.apk", 200, "apk");
    server.route("/ok.aab", 200, "aab");
    view(kApkId, 1, finished_at(server.https_url("/ok.apk")));
    view(kAabId, 1, finished_at(server.https_url("/ok.aab")));
  }
  // The notes file, whatever the versionCode made of its name.
  std::string notes(const testing::HarnessRun& run) const {
    for (const auto& e : fs::directory_iterator(testing::build_folder(*this, run) / "output"))
      if (e.path().string().ends_with("-notes.txt")) return testing::read_file(e.path());
    return "";
  }
  // True if any npx call was an eas-cli submit.
  bool submitted() const {
    for (const auto& c : testing::npx_calls(*this))
      if (c.args.rfind("--yes eas-cli@latest submit", 0) == 0) return true;
    return false;
  }
};

// The eas.json after the submission settings are added: keys sorted, two-space indents, and the
// default track and status under submit > production > android.
const char* const kEasJsonAfter =
    "{\n  \"build\": {\n    \"production\": {}\n  },\n  \"cli\": {\n    \"version\": \">= 5.0.0\"\n  },\n"
    "  \"submit\": {\n    \"production\": {\n      \"android\": {\n        \"releaseStatus\": \"draft\",\n"
    "        \"track\": \"internal\"\n      }\n    }\n  }\n}";

TEST(AndroidCloudBuild, FinishedBundleIsSentToGooglePlay) {
  PlaySession s;
  // The submission's output echoes the token, which the log must mask.
  s.scenario_file("submit.out", std::string("Authenticated with EXPO_TOKEN ") + kToken + "\nSubmission complete\n");
  auto run = s.run_cloud();
  ASSERT_EQ(s.error_of(run), "success");
  auto lines = testing::log_lines(run);
  std::vector<std::string> expected = {
      "Sending Demo App 1.2.0 (7) to Google Play: Internal testing, Draft",
      "===== npx eas-cli submit --platform android --profile production --id build-production-0001 =====",
      "Authenticated with EXPO_TOKEN ***",
      "Submission complete",
      "Uploaded to Google Play (Internal testing, draft). Testers get it after Google's processing (minutes to a few "
      "hours).",
      "===== BUILD OK ====="};
  testing::expect_lines_in_order(lines, expected);
  // The work folder's eas.json is rewritten before eas-cli submit reads it.
  EXPECT_EQ(testing::read_file(testing::work_root(s, run) / "eas.json"), kEasJsonAfter);
  auto submit = testing::npx_calls(s).back();
  EXPECT_EQ(submit.args,
            "--yes eas-cli@latest submit --platform android --profile production --id build-production-0001 "
            "--non-interactive");
  EXPECT_EQ(submit.token, kToken);
  // The project's options gain the default track and status, and lastSubmittedCode records the
  // versionCode just sent.
  EXPECT_EQ(testing::read_file(s.project_dir() / "android-options.json"),
            "{\n  \"buildApk\": true,\n  \"buildAab\": true,\n  \"submit\": true,\n  \"track\": \"internal\",\n"
            "  \"releaseStatus\": \"draft\",\n  \"lastSubmittedCode\": 7\n}");
  EXPECT_NE(s.notes(run).find("\r\nSubmitted to Google Play: yes: Internal testing, draft (versionCode 7)\r\n"),
            std::string::npos);
  std::vector<std::string> stages;
  for (const auto& m : testing::stages_and_progress(run))
    if (m.rfind("pct:", 0) != 0) stages.push_back(m);
  // Sending to Google Play is the third stage from the end.
  EXPECT_EQ(stages[stages.size() - 3], "Sending to Google Play");
}

// The app's name and version are put on one log line each, however much text they hold.
TEST(AndroidCloudBuild, TheAppsNameStaysOnItsLines) {
  PlaySession s;
  const std::string ok = "===== BUILD OK =====";
  // The name carries line breaks, a copy of the success banner and a control sequence; the version
  // ends in further bytes.
  s.zip[1].second = json::write_compact(json::Value::object().set(
      "expo", json::Value::object()
                  .set("name", "Demo\n" + ok + "\rApp\x1b[0m")
                  .set("version", "1.2.0\xE2\x80\xA8")
                  .set("android", json::Value::object().set("versionCode", 7))));
  auto run = s.run_cloud();
  ASSERT_EQ(s.error_of(run), "success");
  auto lines = testing::log_lines(run);
  // The banner appears once, so a name cannot end a log line and pass for the build's own result.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ok), 1);
  testing::expect_lines_in_order(
      lines, {"App: Demo " + ok + " App [0m 1.2.0  (versionCode 7)",
              "Sending Demo " + ok + " App [0m 1.2.0  (7) to Google Play: Internal testing, Draft", ok});
  // The record keeps the name exactly as app.json gave it.
  EXPECT_EQ(testing::finished_meta(run).find("appName")->as_string(), "Demo\n" + ok + "\rApp\x1b[0m");
}

// Each case breaks the submission in one way; `submitted` says whether eas-cli submit ran, and
// `eas_json_changed` whether eas.json was rewritten.
TEST(AndroidCloudBuild, GooglePlayFailuresAndTheGuard) {
  const std::string kept = ". What did build is in the output folder";
  struct Case {
    const char* name;
    std::function<void(PlaySession&)> arrange;
    std::string error;
    bool submitted;
    bool eas_json_changed;
  } cases[] = {
      {"the bundle's download failed: sent all the same",
       [](PlaySession& s) { s.view(kAabId, 1, finished_at(s.server.https_url("/gone.aab"))); },
       "failed: Could not download the AAB: the server answered HTTP status 404" + kept, true, true},
      {"a versionCode already sent",
       [](PlaySession& s) {
         // The project must exist before its options file can be written.
         s.create_project();
         testing::write_file(s.project_dir() / "android-options.json", R"({"submit":true,"lastSubmittedCode":7})");
       },
       "failed: Google Play: versionCode 7 is not higher than 7 (the last one this builder sent to Google Play). "
       "Raise android.versionCode in app.json and build again" + kept,
       false, false},
      {"no versionCode",
       [](PlaySession& s) {
         // A versionCode given as a string counts as not set.
         s.zip[1].second = R"({"expo":{"name":"Demo App","version":"1.2.0","android":{"versionCode":"7"}}})";
       },
       "failed: Google Play: android.versionCode is not set in app.json, so the build number cannot be checked. Add "
       "it and build again" + kept,
       false, false},
      {"eas.json is a list",
       [](PlaySession& s) { s.zip.back().second = "[1]"; },
       "failed: Google Play: eas.json is not a JSON object, so the Google Play settings cannot be added to it" + kept,
       false, false},
      {"no eas.json",
       [](PlaySession& s) { s.zip.pop_back(); },
       "failed: Google Play: eas.json was not found or is not valid JSON" + kept, false, false},
      {"the submission tool's failure",
       [](PlaySession& s) {
         // An "already been used" answer is explained as a versionCode that Google Play already
         // has.
         s.scenario_file("submit.out", "Error: Version code 7 has already been used\n403 draft\n");
         s.scenario_file("submit.code", "1");
       },
       "failed: Google Play: Google Play already has versionCode 7. Raise android.versionCode in app.json and build "
       "again" + kept,
       true, true},
      {"an unknown failure",
       [](PlaySession& s) { s.scenario_file("submit.code", "5"); },
       "failed: Google Play: `eas submit` failed (exit code 5)" + kept, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaySession s;
    c.arrange(s);
    auto run = s.run_cloud();
    EXPECT_EQ(s.error_of(run), c.error);
    EXPECT_EQ(s.submitted(), c.submitted);
    std::string eas = testing::read_file(testing::work_root(s, run) / "eas.json");
    EXPECT_EQ(eas == kEasJsonAfter, c.eas_json_changed) << eas;
    // An error without "Google Play:" means the submission went through, so the code sent is
    // recorded; a submission that ran and failed leaves 0.
    bool sent = c.error.find("Google Play:") == std::string::npos;
    if (sent) {
      EXPECT_EQ(read_android_options(s.project_dir()).lastSubmittedCode, 7u);
    } else if (c.submitted) {
      EXPECT_EQ(read_android_options(s.project_dir()).lastSubmittedCode, 0u);
    }
    if (!sent) {
      EXPECT_NE(s.notes(run).find("\r\nSubmitted to Google Play: no (failed) (track set to Internal testing, status "
                                   "draft)\r\n"),
                std::string::npos);
      // The reason is the error without its prefix and without the trailing sentence, and the log
      // must state it after "NOT sent.".
      std::string reason = c.error.substr(std::string("failed: Google Play: ").size());
      reason = reason.substr(0, reason.size() - kept.size());
      EXPECT_TRUE(has_line(testing::log_lines(run), "Google Play: NOT sent. " + reason));
    }
  }
}

// The settings go into eas.json without changing anything else in it: every number is
// written back as the file wrote it, whatever its size or form.
TEST(AndroidCloudBuild, GooglePlayKeepsEveryOtherValueOfEasJson) {
  // Integers beyond 64 bits, exponent forms, infinities in exponent form, negative zero and
  // trailing zeros, each expected back exactly as written.
  const std::vector<std::string> numbers = {
      "12345678901234567890123", "-9223372036854775809", "18446744073709551615", "-9223372036854775808",
      "1E2", "1e+2", "1e999", "-1E999", "1e-999", "-0", "-0.0", "0.10", "1.0", "2.50e-3", "7"};
  std::string written, pretty;
  for (const auto& n : numbers) {
    // `written` is the compact list for the input; `pretty` puts each number on its own line, ten
    // spaces in, where the pretty writer places it.
    written += (written.empty() ? "" : ",") + n;
    pretty += (pretty.empty() ? "" : ",\n") + std::string(10, ' ') + n;
  }
  PlaySession s;
  // With an in-progress release the existing rollout stays; the track in the file is replaced by
  // internal.
  s.options_json = R"({"submit":true,"releaseStatus":"inProgress"})";
  s.zip.back().second = R"({"cli":{"version":">= 5.0.0","n":1e999},"build":{"production":{"env":{"N":[)" + written +
                        R"(]},"flags":[true,false,null,"\u00e9\n"]}},"submit":{"production":{"android":)"
                        R"({"serviceAccountKeyPath":"./k.json","track":"alpha","rollout":0.10}}}})";
  auto run = s.run_cloud();
  ASSERT_EQ(s.error_of(run), "success");
  EXPECT_TRUE(s.submitted());
  EXPECT_EQ(testing::read_file(testing::work_root(s, run) / "eas.json"),
            "{\n  \"build\": {\n    \"production\": {\n      \"env\": {\n        \"N\": [\n" + pretty +
                "\n        ]\n      },\n      \"flags\": [\n        true,\n        false,\n        null,\n"
                "        \"\xC3\xA9\\n\"\n      ]\n    }\n  },\n  \"cli\": {\n    \"n\": 1e999,\n"
                "    \"version\": \">= 5.0.0\"\n  },\n  \"submit\": {\n    \"production\": {\n      \"android\": {\n"
                "        \"releaseStatus\": \"inProgress\",\n        \"rollout\": 0.10,\n"
                "        \"serviceAccountKeyPath\": \"./k.json\",\n        \"track\": \"internal\"\n      }\n    }\n  }\n}");
}

// eas-cli requires a rollout fraction for an in-progress release and refuses one for every
// other status, in the submission and in every later build of the project.
TEST(AndroidCloudBuild, RolloutGoesWithAnInProgressReleaseOnly) {
  // The refusal for an in-progress release without a usable rollout.
  const std::string refused =
      "failed: Google Play: eas.json needs a rollout fraction (a number above 0 and at most 1) for an in-progress "
      "release: add \"rollout\" under submit > production > android in eas.json, or choose another release status. "
      "What did build is in the output folder";
  struct Case {
    const char* status;
    const char* android;  // the android object of the dropped eas.json
    // A null `written` marks a refused case: the submission is not made and eas.json stays as it
    // was.
    const char* written;  // its keys after the change, or nullptr: refused, the file as it was
  } cases[] = {
      {"draft", R"({"track":"beta","rollout":0.1})", R"({"releaseStatus":"draft","track":"internal"})"},
      {"completed", R"({"rollout":0.1,"serviceAccountKeyPath":"k.json"})",
       R"({"releaseStatus":"completed","serviceAccountKeyPath":"k.json","track":"internal"})"},
      {"halted", R"({"rollout":"x","rollout":0.5})", R"({"releaseStatus":"halted","track":"internal"})"},
      {"completed", R"({})", R"({"releaseStatus":"completed","track":"internal"})"},
      {"inProgress", R"({"rollout":0.10})", R"({"releaseStatus":"inProgress","rollout":0.10,"track":"internal"})"},
      {"inProgress", R"({"rollout":1,"releaseStatus":"draft"})",
       R"({"releaseStatus":"inProgress","rollout":1,"track":"internal"})"},
      {"inProgress", R"({"rollout":5e-1})", R"({"releaseStatus":"inProgress","rollout":5e-1,"track":"internal"})"},
      {"inProgress", R"({"rollout":0,"rollout":0.25})",
       R"({"releaseStatus":"inProgress","rollout":0.25,"track":"internal"})"},
      {"inProgress", R"({"track":"beta"})", nullptr},
      {"inProgress", R"({"rollout":0})", nullptr},
      {"inProgress", R"({"rollout":-0.5})", nullptr},
      {"inProgress", R"({"rollout":1.01})", nullptr},
      {"inProgress", R"({"rollout":1e999})", nullptr},
      {"inProgress", R"({"rollout":"0.5"})", nullptr},
      {"inProgress", R"({"rollout":null})", nullptr},
      {"inProgress", R"({"rollout":0.5,"rollout":2})", nullptr},
      {"inProgress", R"("text")", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.android);
    PlaySession s;
    s.options_json = std::string(R"({"submit":true,"releaseStatus":")") + c.status + "\"}";
    const std::string before = std::string(R"({"submit":{"production":{"android":)") + c.android + "}}}";
    s.zip.back().second = before;
    auto run = s.run_cloud();
    std::string eas = testing::read_file(testing::work_root(s, run) / "eas.json");
    if (!c.written) {
      EXPECT_EQ(s.error_of(run), refused);
      EXPECT_FALSE(s.submitted());
      EXPECT_EQ(eas, before);
      EXPECT_EQ(read_android_options(s.project_dir()).lastSubmittedCode, 0u);
      EXPECT_NE(s.notes(run).find("\r\nSubmitted to Google Play: no (failed) (track set to Internal testing, status "
                                  "inProgress)\r\n"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(s.error_of(run), "success");
    EXPECT_TRUE(s.submitted());
    // keep_number_text keeps 0.10 and 5e-1 as written, so the comparison holds the number text
    // too.
    auto android = json::parse(c.written, {.keep_number_text = true});
    ASSERT_TRUE(android);
    json::Value expected = json::Value::object().set(
        "submit", json::Value::object().set("production", json::Value::object().set("android", android.value())));
    // The file is compared with the pretty form of the expected object, not with text written by
    // hand.
    EXPECT_EQ(eas, json::write_pretty(expected));
  }
}

// With the AAB build switched off nothing is sent, and the run still succeeds.
TEST(AndroidCloudBuild, NothingIsSentWithoutAFinishedBundle) {
  PlaySession s;
  s.options_json = R"({"submit":true,"buildAab":false,"track":"beta","releaseStatus":"completed"})";
  auto run = s.run_cloud();
  EXPECT_EQ(s.error_of(run), "success");
  EXPECT_TRUE(has_line(testing::log_lines(run),
                       "Google Play: nothing sent, because there is no finished AAB (switch the AAB build on, and see "
                       "the failure above if it failed)."));
  EXPECT_FALSE(s.submitted());
  // The options' track "beta" is named Open testing in the notes.
  EXPECT_NE(s.notes(run).find("\r\nSubmitted to Google Play: no (track set to Open testing, status completed)\r\n"),
            std::string::npos);
}

// Cancelling ends an eas-cli run that hangs (a status question, the submission) with its
// whole tree, and the build ends "cancelled" without notes.
TEST(AndroidCloudBuild, CancelEndsAHungEasCliRun) {
  // Each case hangs one eas-cli call: a status question, the bundle's start, or the submission.
  struct Case {
    const char* hang;  // the npx stand-in's scenario name of the call that hangs
    bool with_play;
  } cases[] = {{"view-build-preview-0001", false}, {"build-production", false}, {"submit", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hang);
    PlaySession s;
    // Without its submit option, the session never reaches a submission.
    if (!c.with_play) s.options_json.reset();
    // The .hang file makes that call hang; it writes its process ids to the .pids file, which the
    // run waits for before cancelling.
    s.scenario_file(std::string(c.hang) + ".hang", "");
    fs::path pid_file = s.scenario / (std::string(c.hang) + ".pids");
    auto run = s.run_cloud_paced({}, pid_file, {testing::call(9, "cancel_build")});
    EXPECT_EQ(s.error_of(run), "cancelled");
    auto pids = testing::pids_in(pid_file);
    // Two ids in that call's tree, and both processes must end.
    ASSERT_EQ(pids.size(), 2u);
    for (pid_t p : pids) EXPECT_TRUE(testing::process_ends(p)) << p;
    // A cancelled build writes no notes and records no submitted code.
    EXPECT_EQ(s.notes(run), "");
    EXPECT_EQ(read_android_options(s.project_dir()).lastSubmittedCode, 0u);
  }
}

// Options saved during the run do not change what is sent, and the submission does not undo them.
TEST(AndroidCloudBuild, OptionsSavedWhileTheBuildWaitsSurviveTheSubmission) {
  PlaySession s;
  // The first status question waits until the options dialog has saved new options.
  s.scenario_file("view-build-preview-0001.1.await", "beta " + (s.project_dir() / "android-options.json").string());
  // The .asked file appears once that question has started, which is when the new options are
  // sent.
  fs::path asked = s.scenario / "view-build-preview-0001.1.asked";
  auto run = s.run_cloud_paced(
      {}, asked,
      {testing::call(9, "set_android_options",
                     R"({"project":"demo","options":{"submit":false,"track":"beta","releaseStatus":"completed"}})")});
  ASSERT_EQ(s.error_of(run), "success");
  EXPECT_TRUE(run.answer(9).find("ok")->as_bool());
  // Sent as the run read the options at its start; what was saved meanwhile stays.
  EXPECT_EQ(testing::read_file(testing::work_root(s, run) / "eas.json"), kEasJsonAfter);
  // The saved options stay, with only lastSubmittedCode added to them.
  EXPECT_EQ(testing::read_file(s.project_dir() / "android-options.json"),
            "{\n  \"buildApk\": true,\n  \"buildAab\": true,\n  \"submit\": false,\n  \"track\": \"beta\",\n"
            "  \"releaseStatus\": \"completed\",\n  \"lastSubmittedCode\": 7\n}");
}

// Cancel while the APK download stalls: nothing is left in output and nothing follows.
TEST(AndroidCloudBuild, CancelDuringADownloadStopsBeforeTheNextStep) {
  PlaySession s;
  Route stall;
  // A 1 MiB body that stalls part-way, so that the download is still running at the cancel.
  stall.size = 1 << 20;
  stall.hang = Route::Hang::MidBody;
  s.server.route("/stall.apk", stall);
  s.view(kApkId, 1, finished_at(s.server.https_url("/stall.apk")));
  // Cancels once the server has logged a request, that is, while the APK download is under way.
  auto run = s.run_cloud_paced({}, s.server.request_log(), {testing::call(9, "cancel_build")});
  EXPECT_EQ(s.error_of(run), "cancelled");
  fs::path output = testing::build_folder(s, run) / "output";
  EXPECT_TRUE(fs::is_empty(output));
  EXPECT_FALSE(s.submitted());
  // The bundle is never downloaded after the cancel.
  ASSERT_EQ(s.server.requests().size(), 1u);
  EXPECT_EQ(s.server.requests()[0].path, "/stall.apk");
}

// eas-cli comes through `npx --yes`, which a user's npm setting yes=false cannot stop, and it
// is told to take the project as a plain folder exactly when git cannot take the project as a
// work tree of its own: eas-cli refuses to build without git otherwise, and then warns on
// standard error beside its JSON. It is then also told the project's folder, which it would
// otherwise take from git: a work tree around the library would be uploaded whole.
TEST(AndroidCloudBuild, EasCliIsFetchedWithYesAndToldWhenThereIsNoGit) {
  // The three parts a .git folder needs before git takes it as a repository.
  const std::vector<std::pair<std::string, std::string>> usable_git = {
      {"demo/.git/HEAD", "ref: refs/heads/main\n"}, {"demo/.git/objects/", ""}, {"demo/.git/refs/", ""}};
  // The machine's git; the sandbox around the library is then a repository of its own.
  const char* const kRealGit = "real";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> extra;  // zip entries
    // A script for git that answers from its working folder, or the machine's own git.
    const char* git;  // git's script on PATH, kRealGit, or nullptr: no git
    // EAS_NO_VCS as eas-cli saw it: "1" for a plain folder, unset when git's top level is the
    // project itself.
    const char* no_vcs;
  } cases[] = {
      {"a plain folder", {}, "pwd", "1"},
      {"a git work tree", usable_git, "[ \"$*\" = 'rev-parse --show-toplevel' ] && pwd", "<unset>"},
      {"a git work tree without git", usable_git, nullptr, "1"},
      {"a .git that git refuses", usable_git, "echo 'fatal: not a git repository' >&2; exit 128", "1"},
      {"a .git that leads git to a folder above", usable_git, "dirname \"$(pwd)\"", "1"},
      {"a linked work tree of another machine", {{"demo/.git", "gitdir: /home/someone/app/.git/worktrees/demo\n"}},
       "pwd", "1"},
      {"a .git that the real git takes", usable_git, kRealGit, "<unset>"},
      {"a .git that the real git cannot use, inside a repository", {{"demo/.git/HEAD", "ref: refs/heads/main\n"}},
       kRealGit, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaySession s;
    s.zip.insert(s.zip.end(), c.extra.begin(), c.extra.end());
    testing::TempDir bin;
    if (c.git == kRealGit) {
      fs::create_symlink("/usr/bin/git", bin / "git");
      ProcessOptions init;
      // Makes the sandbox a repository, so that the real git falls back to it when the project's
      // .git is unusable.
      init.argv = {"/usr/bin/git", "init", "-q", s.box.dir.path().string()};
      auto made = run_and_capture(init);
      ASSERT_TRUE(made && made->exit_code == 0);
    } else if (c.git) {
      testing::write_file(bin / "git", std::string("#!/bin/sh\n") + c.git + "\n");
      fs::permissions(bin / "git", fs::perms::owner_all);
    }
    // The folder with the git script comes first in PATH, so that it is the git the run finds.
    s.tool_path = bin.path().string() + ":" + testing::standin_path();
    auto run = s.run_cloud();
    ASSERT_EQ(s.error_of(run), "success");
    testing::expect_lines_in_order(
        testing::log_lines(run),
        {"===== npx eas-cli build --platform android --profile preview (APK) =====",
         "===== npx eas-cli build --platform android --profile production (AAB) =====",
         "===== npx eas-cli submit --platform android --profile production --id build-production-0001 ====="});
    std::vector<std::string> kinds;
    for (const auto& call : testing::npx_calls(s)) {
      ASSERT_EQ(call.args.rfind("--yes eas-cli@latest ", 0), 0u) << call.args;
      EXPECT_EQ(call.no_vcs, c.no_vcs) << call.args;
      // Only the project is eas-cli's to take and upload, never a work tree around it.
      EXPECT_EQ(call.project_root, call.cwd) << call.args;
      // "--yes eas-cli@latest " is 21 characters, so the search from 21 finds the space after the
      // subcommand, e.g. "--yes eas-cli@latest build".
      kinds.push_back(call.args.substr(0, call.args.find(' ', 21)));
    }
    // Two starts, one status question for each build, then the submission.
    EXPECT_EQ(kinds, (std::vector<std::string>{"--yes eas-cli@latest build", "--yes eas-cli@latest build",
                                               "--yes eas-cli@latest build:view", "--yes eas-cli@latest build:view",
                                               "--yes eas-cli@latest submit"}));
  }
}

// eas-cli's project settings are the program's own, whatever the user's environment holds
// (EAS_NO_VCS and EAS_PROJECT_ROOT naming the home folder would upload it whole), and the
// project's folder is named as eas-cli's getcwd sees it, also below a linked Documents folder:
// a spelling through the link would place the project outside eas-cli's archive.
TEST(AndroidCloudBuild, EasCliTakesTheProjectFolderWhateverTheUsersEnvironmentAndLinksSay) {
  const std::vector<std::pair<std::string, std::string>> usable_git = {
      {"demo/.git/HEAD", "ref: refs/heads/main\n"}, {"demo/.git/objects/", ""}, {"demo/.git/refs/", ""}};
  struct Case {
    const char* name;
    bool linked_documents;
    bool git;  // the project is a work tree that git takes
    const char* no_vcs;
  } cases[] = {
      {"a git work tree, the user's variables set", false, true, "<unset>"},
      {"a plain folder, the user's variables set", false, false, "1"},
      {"a plain folder below a linked Documents folder", true, false, "1"},
      {"a git work tree below a linked Documents folder", true, true, "<unset>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaySession s;
    if (c.linked_documents) {
      // Replaces Documents with a link to a folder elsewhere in the sandbox, so that the project's
      // path runs through a link.
      fs::create_directories(s.box.dir / "elsewhere/Documents");
      fs::remove_all(s.box.documents());
      fs::create_directory_symlink(s.box.dir / "elsewhere/Documents", s.box.documents());
    }
    testing::TempDir bin;
    if (c.git) {
      s.zip.insert(s.zip.end(), usable_git.begin(), usable_git.end());
      // pwd -P answers with the resolved path, the one git reports.
      testing::write_file(bin / "git", "#!/bin/sh\n[ \"$*\" = 'rev-parse --show-toplevel' ] && pwd -P\n");
      fs::permissions(bin / "git", fs::perms::owner_all);
    }
    s.tool_path = bin.path().string() + ":" + testing::standin_path();
    // The user's values, which the run replaces with its own for every call.
    auto run = s.run_cloud({{"EAS_NO_VCS", "1"}, {"EAS_PROJECT_ROOT", s.box.home().string()}});
    ASSERT_EQ(s.error_of(run), "success");
    auto calls = testing::npx_calls(s);
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& call : calls) {
      EXPECT_EQ(call.no_vcs, c.no_vcs) << call.args;
      EXPECT_EQ(call.project_root, call.cwd) << call.args;
      // Each call runs in the work folder as spelled with links resolved.
      EXPECT_EQ(fs::path(call.cwd), fs::canonical(testing::work_root(s, run))) << call.args;
    }
  }
}

// An eas-cli that prints without end costs the program a bounded answer: the rest is read and
// dropped, the log says so, and the build goes on with the JSON at the front of the answer.
TEST(AndroidCloudBuild, AnEndlessAnswerIsCutAndReadFromItsFront) {
  // Logged when an answer is cut.
  const std::string cut = "(eas-cli printed more than 8 MiB: only the start of its answer was read)";
  // 9 MiB, more than the 8 MiB that is read.
  const std::string more = std::to_string(9 * 1024 * 1024);
  {
    CloudSession s;
    s.options_json = R"({"buildAab":false})";
    // The answer's JSON comes before the flood, so the build still starts; the view flood applies
    // to every status question.
    s.scenario_file("build-preview.flood", "after " + more);
    s.scenario_file(std::string("view-") + kApkId + ".flood", "after " + more);
    s.view(kApkId, 2, R"({"status":"errored","buildDetailsPageUrl":"https://expo.dev/b/1"})");
    auto run = s.run_cloud();
    EXPECT_EQ(s.error_of(run), "failed: The APK build ended as ERRORED (https://expo.dev/b/1)");
    auto lines = testing::log_lines(run);
    testing::expect_lines_in_order(lines, {cut, "APK build started on Expo: build-preview-0001",
                                           "===== Waiting for Expo (10 to 25 minutes each, longer if queued) =====",
                                           cut, "APK build: IN_PROGRESS", "APK build: ERRORED"});
    // Cut again at the second question: not said again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), cut), 2);
  }
  {
    CloudSession s;
    // The flood comes before the JSON, so no JSON lies within the part that is read and the start
    // counts as refused.
    s.scenario_file("build-preview.flood", "before " + more);
    auto run = s.run_cloud();
    EXPECT_EQ(s.error_of(run), "failed: Expo would not start the APK build (profile preview) (see the log)");
    EXPECT_TRUE(has_line(testing::log_lines(run), cut));
  }
}

// A status question that fails is shown, once for as long as it fails the same way; the token
// never shows; not being logged in ends the build at once, since waiting cannot mend it.
TEST(AndroidCloudBuild, FailingStatusQuestionsAreLoggedAndNotLoggedInEndsTheBuild) {
  CloudSession s;
  s.options_json = R"({"buildAab":false})";
  // Pass 1 fails with this output and exit code 1; pass 3 echoes the token; pass 4 says not logged
  // in.
  const std::string offline = "Error: request to https://api.expo.dev/graphql failed, reason: getaddrinfo ENOTFOUND";
  s.view(kApkId, 1, offline + "\n");
  s.scenario_file(std::string("view-") + kApkId + ".1.code", "1");
  s.view(kApkId, 3, std::string("Error: GraphQL request with ") + kToken + " failed: 401 Unauthorized\n");
  s.scenario_file(std::string("view-") + kApkId + ".3.code", "1");
  s.view(kApkId, 4, "Error: You are not logged in.\n");
  s.scenario_file(std::string("view-") + kApkId + ".4.code", "1");
  s.view(kApkId, 5, R"({"status":"finished"})");
  auto run = s.run_cloud();
  EXPECT_EQ(s.error_of(run),
            "failed: Expo would not answer about the APK build. Expo says you are not logged in: run `npx eas-cli "
            "login` once in a terminal, or paste an Expo access token in Settings (https://expo.dev > Account "
            "settings > Access tokens)");
  const std::string down = "(could not ask Expo about the APK build just now: eas-cli ended with exit code 1)";
  auto lines = testing::log_lines(run);
  testing::expect_lines_in_order(lines, {down, offline, down, "Error: GraphQL request with *** failed: 401 Unauthorized",
                                         down, "Error: You are not logged in."});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), offline), 1);
  // The offline output is logged once and the short failure line three times.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), down), 3);
  for (const auto& e : run.events) EXPECT_EQ(json::write_compact(e).find(kToken), std::string::npos);
  // The fifth pass is never asked: not being logged in ends the run at the fourth.
  EXPECT_EQ(testing::npx_calls(s).size(), 5u);  // the start and four questions
  // No notes are written when the build ends this way.
  EXPECT_TRUE(fs::is_empty(testing::build_folder(s, run) / "output"));
}

}  // namespace
}  // namespace pelk
