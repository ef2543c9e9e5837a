#pragma once
// One Android build through the headless harness, as the page drives it: the settings, the
// project (with its Android options), then the drop of an Expo project's zip. The stand-ins
// play npm, npx (expo, tsc, eas-cli), java and the Gradle wrapper.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_test_support.h"
#include "support/test_support.h"

namespace pelk::testing {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

inline const std::vector<std::pair<std::string, std::string>> kExpoProject = {
    {"demo/package.json", R"({"name":"demo","version":"0.0.1","dependencies":{"expo":"~50.0.0"}})"},
    {"demo/app.json", R"({"expo":{"name":"Demo App","version":"1.2.0","android":{"versionCode":7}}})"},
    {"demo/App.tsx", "export default function App() { return null; }"},
};

struct AndroidSession {
  Sandbox box;
  TempDir scenario;  // the npx stand-in's answers and its record of calls
  std::vector<std::pair<std::string, std::string>> zip = kExpoProject;
  std::string expo_mode = "local";
  std::string expo_token;
  bool keep_work = false;  // the unpacked project stays for the test to look at
  std::optional<std::string> options_json;  // saved with set_android_options before the drop
  std::vector<std::filesystem::path> dropped_beside;  // dropped with the zip, filed into the build
  std::string tool_path = standin_path();  // the harness's PATH

  std::filesystem::path project_dir() const { return box.documents() / "Pelk Builder/demo"; }
  void scenario_file(const std::string& name, const std::string& text) const { write_file(scenario / name, text); }

  // Makes the project folder now, for files a test puts there before the build.
  void create_project() const { run_harness(box, {call(1, "create_project", R"({"name":"demo"})")}); }

  // Runs the session with these variables in the harness's environment (PATH: the stand-ins);
  // the harness ends once the build has ended.
  HarnessRun run(const EnvVars& vars = {}) const { return run_paced(vars, "", {}); }

  // The same, with the calls of later sent once the file wait_for exists (while the build
  // runs, when a stand-in writes it).
  HarnessRun run_paced(const EnvVars& vars, const std::filesystem::path& wait_for,
                       const std::vector<std::string>& later) const {
    EnvVars all = {{"PELK_NPX_SCENARIO", scenario.path().string()},
                   {"PELK_POLL_SECS", "0"},
                   {"ANDROID_HOME", ""},
                   {"ANDROID_SDK_ROOT", ""},
                   {"LOCALAPPDATA", ""},
                   {"JAVA_HOME", ""}};
    all.insert(all.end(), vars.begin(), vars.end());
    ScopedEnv env(all);
    auto zip_path = box.dir / "demo.zip";
    engine::testing::write_stored_zip(zip_path, zip);
    json::Value settings = json::Value::object()
                               .set("setupDone", true)
                               .set("expoMode", expo_mode)
                               .set("expoToken", expo_token)
                               .set("keepWork", keep_work);
    std::vector<std::string> lines = {
        call(1, "set_settings", json::write_compact(json::Value::object().set("settings", settings)))};
    if (!std::filesystem::exists(project_dir())) lines.push_back(call(2, "create_project", R"({"name":"demo"})"));
    if (options_json) lines.push_back(call(3, "set_android_options", R"({"project":"demo","options":)" + *options_json + "}"));
    json::Array paths = {zip_path.string()};
    for (const auto& path : dropped_beside) paths.push_back(path.string());
    lines.push_back(call(4, "drop_files", json::write_compact(json::Value::object().set("project", "demo").set(
                                              "paths", std::move(paths)))));
    if (wait_for.empty()) return run_harness(box, lines, tool_path);
    return run_harness_paced(box, lines, wait_for, later, tool_path);
  }
};

// The final record the build sent with "build-finished" (null when none came).
inline json::Value finished_meta(const HarnessRun& run) {
  for (const auto& e : run.events)
    if (e.find("event")->as_string() == "build-finished") return *e.find("payload");
  ADD_FAILURE() << "no build-finished event";
  return json::Value();
}

inline std::string status_and_error(const json::Value& meta) {
  if (!meta.is_object()) return "no record";
  const json::Value* error = meta.find("error");
  return meta.find("status")->as_string() + (error && error->is_string() ? ": " + error->as_string() : "");
}

inline std::vector<std::string> log_lines(const HarnessRun& run) {
  std::vector<std::string> lines;
  for (const auto& e : run.events)
    if (e.find("event")->as_string() == "build-log") lines.push_back(e.find("payload")->find("line")->as_string());
  return lines;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each expected line is logged, in this order (other lines may come between).
inline void expect_lines_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  auto at = lines.begin();
  for (const auto& line : expected) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
  }
}

// The process ids a stand-in wrote to a file.
inline std::vector<pid_t> pids_in(const std::filesystem::path& file) {
  std::istringstream in(read_file(file));
  std::vector<pid_t> pids;
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

// Stages by name and progress values as "pct:{value}", in the order sent.
inline std::vector<std::string> stages_and_progress(const HarnessRun& run) {
  std::vector<std::string> out;
  for (const auto& e : run.events) {
    std::string name = e.find("event")->as_string();
    if (name == "build-stage") out.push_back(e.find("payload")->find("stage")->as_string());
    if (name == "build-progress") out.push_back("pct:" + json::write_compact(*e.find("payload")->find("pct")));
  }
  return out;
}

// The folder of the build the session made.
inline std::filesystem::path build_folder(const AndroidSession& session, const HarnessRun& run) {
  json::Value meta = finished_meta(run);
  return session.project_dir() / (meta.is_object() ? meta.find("id")->as_string() : "none");
}

// The unpacked project of the build the session made (kept with keep_work).
inline std::filesystem::path work_root(const AndroidSession& session, const HarnessRun& run) {
  json::Value meta = finished_meta(run);
  return session.project_dir() / ".work" / (meta.is_object() ? meta.find("id")->as_string() : "none") / "demo";
}

// The npx stand-in's calls: working folder, EXPO_TOKEN and EAS_NO_VCS (or "<unset>"), the
// folder eas-cli takes for the project ("-" for other calls) and arguments.
struct NpxCall {
  std::string cwd, token, no_vcs, project_root, args;
};
inline std::vector<NpxCall> npx_calls(const AndroidSession& session) {
  std::vector<NpxCall> calls;
  std::string text = read_file(session.scenario / "calls");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::vector<std::string> fields;
    for (std::size_t from = 0, tab; fields.size() < 4 && (tab = line.find('\t', from)) != std::string::npos;
         from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
      if (fields.size() == 4) fields.push_back(line.substr(tab + 1));
    }
    if (fields.size() == 5) calls.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    start = end + 1;
  }
  return calls;
}

}  // namespace pelk::testing
