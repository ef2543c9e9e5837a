#pragma once
// Helpers shared by the tests: sandbox folders and a driver for the headless harness.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "util/json.h"

namespace pelk::testing {

// PATH for tests that run programs: the stand-ins and a few harmless tools, never the
// machine's own npm, docker, rustup or java.
inline std::string standin_path() {
  return std::string(PELK_STANDINS_DIR) + ":" + PELK_STANDINS_DIR + "/../standin-tools";
}

// PATH inside the stand-in WSL distribution (PELK_WSL_PATH): stand-ins for docker, git, go,
// unzip and id, and the same harmless tools; never the machine's docker or sudo.
inline std::string standin_linux_path() {
  return std::string(PELK_STANDINS_DIR) + "-linux:" + PELK_STANDINS_DIR + "/../standin-tools";
}

// A fresh folder removed when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// A sandboxed home for the program: HOME, XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR, TMPDIR and
// XDG_RUNTIME_DIR (owner-only, as a login session's is).
struct Sandbox {
  TempDir dir;
  std::filesystem::path home() const { return dir.path() / "home"; }
  std::filesystem::path config() const { return dir.path() / "home/.config"; }
  std::filesystem::path app_config() const { return config() / "com.tovrik.pelkbuilder"; }
  std::filesystem::path documents() const { return dir.path() / "home/Documents"; }
  std::filesystem::path temp() const { return dir.path() / "tmp"; }
  std::filesystem::path runtime() const { return dir.path() / "run"; }
  std::filesystem::path settings_file() const { return app_config() / "settings.json"; }
  Sandbox();
  std::vector<std::pair<std::string, std::string>> env(const std::string& path_value = "") const;
};

// Sets environment variables for the life of the object, then restores them.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::vector<std::pair<std::string, std::string>>& vars);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Waits up to five seconds for the process to end (a zombie has ended); false if it runs on.
bool process_ends(pid_t pid);

// Runs the harness over a whole session of calls and collects what it printed.
struct HarnessRun {
  std::vector<json::Value> answers;  // by order of printing
  std::vector<json::Value> events;
  std::string stderr_text;
  int exit_code = -1;
  // The answer with the given id.
  const json::Value& answer(long long id) const;
};

// Each call is {"id": n, "cmd": ..., "args": ...}; lines are sent as given, and the input is
// closed (the harness's quit) once each has been answered; what the program still runs then
// (a build) is waited for. extra_env is added to the sandbox's variables.
HarnessRun run_harness(const Sandbox& sandbox, const std::vector<std::string>& lines,
                       const std::string& path_value = "",
                       const std::vector<std::pair<std::string, std::string>>& extra_env = {});

// As run_harness, but the lines of after are sent only once the file wait_for exists: for
// calls that must reach the program while something it started is still running.
HarnessRun run_harness_paced(const Sandbox& sandbox, const std::vector<std::string>& before,
                             const std::filesystem::path& wait_for, const std::vector<std::string>& after,
                             const std::string& path_value = "");

std::string call(long long id, const std::string& cmd, const std::string& args_json = "{}");

}  // namespace pelk::testing
